#pragma once
// Replacing a file whole: readers, and the next start after a crash or kill -9, see either the old
// file or the complete new one, never a part.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft {

// Writes every byte, going on after interruptions.
Result<void> write_all(int fd, std::span<const std::uint8_t> data);

// The names of one file's temporaries: `make` gives a new random one each call, `is_ours` knows
// them, and nothing else, among a folder's entries.
struct TemporaryNames {
  std::function<std::string()> make;
  std::function<bool(std::string_view)> is_ours;
};

// "." name "." 16 hexadecimal digits ".tmp": hidden, and plainly not the file itself.
TemporaryNames hidden_temporaries_of(const std::string& name);

// Replaces `name` in the folder `folder` (a descriptor, O_PATH will do) by what `fill` writes into
// the descriptor it is given. The content goes to a new file of `temporaries` in the same folder,
// held locked while it is written (weft/held_temporary.hpp), is flushed to disk and renamed over
// `name`; then the folder is flushed. Temporaries that no one holds (left by a killed write) are
// removed first. A new file gets `mode` less the umask. On failure the old file stays as it was and
// the temporary goes.
Result<void> replace_file_at(int folder, const std::string& name, mode_t mode,
                             const std::function<Result<void>(int out)>& fill, const TemporaryNames& temporaries);

// The same for a file named by its path, with the given content.
Result<void> replace_file(const std::string& path, std::string_view content, mode_t mode,
                          const TemporaryNames& temporaries);

}  // namespace weft
