#pragma once
// Temporary files and folders that this program makes beside what it replaces (an atomic write, an
// update being unpacked), and the removal of those that a killed run left behind.
//
// A live temporary is one whose maker still holds an exclusive flock(2) on it; the kernel drops the
// lock when the maker's process dies, however it dies. So a temporary that can be locked by someone
// else is stale and may go. The maker takes the lock right after creating the entry and then checks
// that the name still leads to what it created: if a cleaner came between the two and removed the
// entry, the maker starts again under a new name. Plain POSIX.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "weft/file_descriptor.hpp"
#include "weft/result.hpp"

namespace weft {

enum class TemporaryKind { File, Folder };

struct HeldTemporary {
  std::string name;       // in the folder it was made in
  FileDescriptor locked;  // holds the lock; a file's descriptor is open for writing
};

// Makes a new temporary in the folder `folder` (a descriptor, O_PATH will do) under a name from
// `make_name`, which must give a new random name each call, and holds it locked.
Result<HeldTemporary> make_held_temporary(int folder, TemporaryKind kind, const std::function<std::string()>& make_name,
                                          mode_t mode);

// Removes the entries of `folder` that `is_ours` accepts, are of `kind` and are held by no one.
// Links and other kinds of entry are left alone; a folder goes with everything in it. Best effort:
// what cannot be removed stays.
void remove_stale_temporaries(int folder, TemporaryKind kind, const std::function<bool(std::string_view)>& is_ours);

// `count` random lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

}  // namespace weft
