#include <gtest/gtest.h>

#include "weft/download_source.hpp"

namespace {

TEST(DownloadSource, OnlyAddressesOfOurOriginAreOurs) {
  const struct {
    const char* uri;
    bool ours;
  } cases[] = {
      {"weft://localhost/export.csv", true},
      {"blob:weft://localhost/6a1f0c1e-0000-4000-8000-000000000000", true},
      {"blob:http://127.0.0.1:8000/6a1f0c1e-0000-4000-8000-000000000000", false},
      {"blob:null/6a1f0c1e-0000-4000-8000-000000000000", false},  // a sandboxed frame's Blob
      {"https://app.brenox.com/report.pdf", false},
      {"data:text/plain,hello", false},
      {"weft://localhost.evil.test/export.csv", false},
      {"weft://evil/export.csv", false},
      {"blob:blob:weft://localhost/x", false},
      {"WEFT://localhost/export.csv", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(weft::is_own_download(c.uri), c.ours) << c.uri;
}

}  // namespace
