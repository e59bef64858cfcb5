#pragma once
// The command authority: admits or refuses every command a page sends, from the resolved command
// set alone. The catalogues are kept beside it for the record; no decision consults them.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "weft/catalogue.hpp"
#include "weft/command_set.hpp"

namespace weft {

// Who is calling: labels of the calling window and webview, and whether the calling frame's
// document was served from our own URL scheme.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;
  std::string_view url;
};

class Authority {
 public:
  Authority() = default;  // admits nothing, holds no catalogues
  Authority(CatalogueMap catalogues, ResolvedCommandSet set);

  // The entries that admit the call, or nullopt when it is refused. A denial of the key refuses
  // whatever else is granted; otherwise an entry qualifies when the page is local and one of its
  // webview patterns matches the webview's label or one of its window patterns the window's.
  // A command of no family (empty `family`) is not held against the set unless the set checks the
  // application's own commands: it is admitted with no entries. Refusal does not allocate.
  std::optional<std::vector<const ResolvedCommand*>> admit_command(std::string_view family, std::string_view command,
                                                                   const Caller& caller) const;

  // The scope an admitted command receives: the scopes of the entries' scope ids, allow lists
  // joined and deny lists joined in entry order; empty when no entry has a scope id.
  ResolvedScope admitted_scope(std::span<const ResolvedCommand* const> admitted) const;

  // The global scope of a catalogue; empty lists when it has none.
  ResolvedScope catalogue_scope(std::string_view catalogue) const;

  const CatalogueMap& catalogues() const { return catalogues_; }
  const ResolvedCommandSet& command_set() const { return set_; }

 private:
  CatalogueMap catalogues_;
  ResolvedCommandSet set_;
};

}  // namespace weft
