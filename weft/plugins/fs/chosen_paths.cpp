#include "fs/chosen_paths.hpp"

namespace weft::plugins::fs {

AllowList& chosen_paths() {
  // Never destroyed: worker threads may still check a path while the process ends.
  static AllowList* list = new AllowList;
  return *list;
}

}  // namespace weft::plugins::fs
