// The file-system plug-in's permission sets: for every base directory six sets that join an
// operation group to a path scope of that directory, and "deny-default"; then the whole catalogue.
#include "catalogue_parts.hpp"
#include "catalogue_rules.hpp"
#include "fs_catalogue.hpp"

namespace brenox::catalogues {

namespace {

struct AccessKind {
  std::string_view suffix;       // of the set identifier
  std::string_view operations;   // the operation group, first member
  std::string_view scope_depth;  // suffix of the path scope, second member
};
// The plain metadata kind reaches the folder alone; plain read and write its direct entries.
constexpr AccessKind kAccessKinds[] = {
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
    {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"}};

}  // namespace

void add_fs_sets(weft::Catalogue& fs) {
  for_each_base_directory([&](std::string_view word, std::span<const std::string_view>) {
    for (const auto& kind : kAccessKinds) {
      add_set(fs, "allow-" + std::string(word) + std::string(kind.suffix),
              {std::string(kind.operations), "scope-" + std::string(word) + std::string(kind.scope_depth)});
    }
  });
  add_set(fs, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
}

void add_fs_catalogue(weft::CatalogueMap& map) {
  weft::Catalogue fs;
  fs.default_set = weft::PermissionSet{
      "default", "", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}};
  add_fs_permissions(fs);
  add_fs_sets(fs);
  map.emplace("fs", std::move(fs));
}

}  // namespace brenox::catalogues
