// Installing an update package: whatever the archive holds, nothing is written outside the staging
// folder beside the program, and the program is either replaced whole or left as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "updater/package_install.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& workspace() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "tar-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path program = workspace() / "bin" / "brenox";
  fs::create_directories(program.parent_path());
  { std::ofstream(program, std::ios::binary | std::ios::trunc) << "old program"; }
  auto installed = weft::updater::install_package({data, size}, program);
  // Only the program may be left beside itself, and outside "bin" nothing at all.
  std::size_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(workspace())) {
    (void)entry;
    ++entries;
  }
  if (entries != 2) std::abort();
  if (!installed) {
    std::ifstream in(program, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    if (content != "old program") std::abort();
  }
  return 0;
}
