#pragma once
// The file-system plug-in's catalogue is written in two halves: its command permissions and its
// permission sets. Both run over the same table of base-directory words.
#include <span>
#include <string_view>

#include "weft/catalogue.hpp"

namespace brenox::catalogues {

// The application's five folders, which the word "app" covers together, in this order.
inline constexpr std::string_view kAppFolders[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};

struct BaseDirectory {
  std::string_view word;
  std::string_view variable;  // the path variable the shell's path resolver turns into a folder
};

inline constexpr BaseDirectory kSingleFolders[] = {{"appcache", "$APPCACHE"}, {"appconfig", "$APPCONFIG"},
                                                   {"appdata", "$APPDATA"},   {"applocaldata", "$APPLOCALDATA"},
                                                   {"applog", "$APPLOG"},     {"audio", "$AUDIO"},
                                                   {"cache", "$CACHE"},       {"config", "$CONFIG"},
                                                   {"data", "$DATA"},         {"desktop", "$DESKTOP"},
                                                   {"document", "$DOCUMENT"}, {"download", "$DOWNLOAD"},
                                                   {"exe", "$EXE"},           {"font", "$FONT"},
                                                   {"home", "$HOME"},         {"localdata", "$LOCALDATA"},
                                                   {"log", "$LOG"},           {"picture", "$PICTURE"},
                                                   {"public", "$PUBLIC"},     {"resource", "$RESOURCE"},
                                                   {"runtime", "$RUNTIME"},   {"temp", "$TEMP"},
                                                   {"template", "$TEMPLATE"}, {"video", "$VIDEO"}};

// Calls visit(word, path variables) for "app" and then every single-folder word.
template <class Visit>
void for_each_base_directory(Visit visit) {
  visit(std::string_view("app"), std::span<const std::string_view>(kAppFolders));
  for (const auto& folder : kSingleFolders) visit(folder.word, std::span<const std::string_view>(&folder.variable, 1));
}

void add_fs_permissions(weft::Catalogue& fs);
void add_fs_sets(weft::Catalogue& fs);

}  // namespace brenox::catalogues
