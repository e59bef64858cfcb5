#pragma once
// The run-time allow list of this process: the files and folders that the user chose in a file
// dialog during this run. The dialog plug-in adds every path it hands to a page; the fs plug-in
// admits what is in it. Empty at every start, never written to disk.
#include "fs/path_check.hpp"

namespace weft::plugins::fs {

AllowList& chosen_paths();

}  // namespace weft::plugins::fs
