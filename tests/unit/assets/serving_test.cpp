// Serving requests from a packed fixture tree: the fallback order, decoding of the request path,
// content types, and inputs that must not reach anything outside the table.
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "weft/embedded_assets.hpp"
#include "weft/serve_asset.hpp"

namespace {

using assets_test::bytes;

constexpr std::string_view kEmptyDigest = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

std::vector<weft::PackFile> fixture_files() {
  return {
      {"/_app/immutable/chunks/empty-a.js", {}},
      {"/_app/immutable/chunks/empty-b.js", {}},
      {"/_app/immutable/entry/app.js", bytes("import './start.js';")},
      {"/docs/index.html", bytes("<p>docs")},
      {"/donn\xC3\xA9"
       "es/\xC3\xA9t\xC3\xA9.json",
       bytes("{}")},
      {"/favicon.svg", bytes("\x89PNG\r\n\x1A\n not really")},
      {"/fonts/inter.woff2", bytes(std::string("wOF2\0\1\0\0", 8))},
      {"/index.html", bytes("<!doctype html><title>start</title>")},
      {"/pdfjs/build/pdf.mjs", bytes("export const version = '4';")},
      {"/pdfjs/web/locale/en-US/viewer.ftl", bytes("pdfjs-previous-button = Previous")},
      {"/pdfjs/web/viewer.html", bytes("<!doctype html><title>viewer</title>")},
      {"/pdfjs/web/wasm/openjpeg.wasm", bytes(std::string("\0asm\1\0\0\0", 8))},
      {"/templates/budget.csv", bytes("code,amount\n")},
      {"/with space/notes.txt", bytes("BM looks like a bitmap but is text")},
  };
}

class Serving : public ::testing::Test {
 protected:
  weft::PackedTable table_ = assets_test::pack(fixture_files());
  weft::EmbeddedAssets assets_{table_.descriptor()};
};

TEST_F(Serving, ResolvesRequestsThroughTheFallbackOrder) {
  struct Case {
    std::string request;
    std::string key;
    std::string_view type;
  };
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"index.html", "/index.html", "text/html"},
      {"/dashboard", "/index.html", "text/html"},
      {"/auth", "/index.html", "text/html"},
      {"/pdfjs/web/viewer.html", "/pdfjs/web/viewer.html", "text/html"},
      {"/pdfjs/web/viewer", "/pdfjs/web/viewer.html", "text/html"},
      {"/pdfjs/web/viewer/", "/pdfjs/web/viewer.html", "text/html"},
      {"/pdfjs/web/viewer%2ehtml", "/pdfjs/web/viewer.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/with%20space/notes.txt", "/with space/notes.txt", "text/plain"},
      {"/donn%C3%A9es/%c3%a9t%C3%A9.json",
       "/donn\xC3\xA9"
       "es/\xC3\xA9t\xC3\xA9.json",
       "application/json"},
      {"/pdfjs/build/pdf.mjs", "/pdfjs/build/pdf.mjs", "text/javascript"},
      {"/_app/immutable/entry/app.js", "/_app/immutable/entry/app.js", "text/javascript"},
      {"/pdfjs/web/locale/en-US/viewer.ftl", "/pdfjs/web/locale/en-US/viewer.ftl", "text/html"},
      {"/pdfjs/web/wasm/openjpeg.wasm", "/pdfjs/web/wasm/openjpeg.wasm", "application/wasm"},
      {"/fonts/inter.woff2", "/fonts/inter.woff2", "font/woff2"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},  // the name wins over the PNG signature
      {"/templates/budget.csv", "/templates/budget.csv", "text/csv"},
      // A missing file falls back to the start page and is typed by the page actually served.
      {"/_app/missing.js", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    const auto served = weft::serve_asset(assets_, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->bytes, *assets_.get(c.key)) << c.request;
  }
}

TEST_F(Serving, BadInputNeverLeavesTheTable) {
  const std::string requests[] = {
      "/../../etc/passwd",
      "/pdfjs/web/../build/pdf.mjs",  // no path normalisation: exact keys only
      "/pdfjs/web/viewer.html%00",    // NUL
      "/index.html\0.js",
      "/%C0%AE%C0%AE/index.html",  // overlong "." becomes U+FFFD
      "/pdfjs/web/viewer%",        // escapes without two hex digits stay literal
      "/pdfjs/web/viewer%2",
      "/pdfjs/web/viewer%zz",
      "/\xFF\xFE/pdfjs/web/viewer",  // bytes that are not UTF-8
      "/%ED%A0%80",                  // encoded surrogate
      "//pdfjs/web/viewer.html",
      "/" + std::string(200000, 'a'),
      std::string(100000, '%'),
  };
  for (const std::string& request : requests) {
    const auto served = weft::serve_asset(assets_, request);
    ASSERT_TRUE(served) << request.substr(0, 40);
    EXPECT_EQ(served->key, "/index.html") << request.substr(0, 40);
  }
}

TEST_F(Serving, FailsOnlyWithoutAStartPage) {
  const weft::EmptyAssets nothing;
  EXPECT_FALSE(weft::serve_asset(nothing, "/"));
  const weft::PackedTable without_start = assets_test::pack({{"/about.html", bytes("about")}});
  const weft::EmbeddedAssets assets(without_start.descriptor());
  EXPECT_EQ(weft::serve_asset(assets, "/about")->key, "/about.html");
  EXPECT_FALSE(weft::serve_asset(assets, "/dashboard"));
}

TEST_F(Serving, DamagedStreamCountsAsAbsent) {
  std::vector<std::uint8_t> blob = table_.blob;
  weft::AssetTableDescriptor damaged = table_.descriptor();
  damaged.blob = blob;
  const auto viewer = assets_.find("/pdfjs/web/viewer.html");
  const auto offset = static_cast<std::size_t>(viewer->stored.data() - table_.blob.data());
  blob[offset] ^= 0xFF;
  blob[offset + viewer->stored.size() / 2] ^= 0xFF;
  const weft::EmbeddedAssets assets(damaged);
  EXPECT_FALSE(assets.get("/pdfjs/web/viewer.html"));
  EXPECT_EQ(weft::serve_asset(assets, "/pdfjs/web/viewer")->key, "/index.html");
}

TEST_F(Serving, ProviderListsEntriesAndScriptHashes) {
  const auto entries = assets_.entries();
  ASSERT_EQ(entries.size(), fixture_files().size());
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    EXPECT_EQ(assets_.find(entries[slot].path)->stored.data(), entries[slot].stored.data());
    EXPECT_EQ(entries[slot].path.data(), reinterpret_cast<const char*>(table_.blob.data()) +
                                             table_.records[slot].path_offset);  // in place, no copy
  }

  // Empty scripts unpack to nothing from a one-byte stream and share the digest of empty input.
  const auto empty = assets_.find("/_app/immutable/chunks/empty-b.js");
  EXPECT_EQ(empty->stored.size(), 1u);
  EXPECT_TRUE(assets_.get("/_app/immutable/chunks/empty-b.js")->empty());

  // One hash per ".js" or ".mjs" file, in visiting order; no page adds any of its own.
  const auto hashes = assets_.csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 4u);
  EXPECT_EQ(hashes[0].text, kEmptyDigest);
  EXPECT_EQ(hashes[1].text, kEmptyDigest);
  EXPECT_EQ(hashes[2].text, weft::csp_sha256_source(bytes("import './start.js';")));
  EXPECT_EQ(hashes[3].text, weft::csp_sha256_source(bytes("export const version = '4';")));
  for (const auto& h : hashes) EXPECT_EQ(h.kind, weft::CspHash::Kind::Script);
}

TEST(PageHashes, PageEntriesFollowTheScriptHashes) {
  const weft::PackedTable table = assets_test::pack({{"/index.html", bytes("x")}, {"/a.js", bytes("a")}});
  const weft::CspHash inline_style{weft::CspHash::Kind::Style, "'sha256-style'"};
  const weft::PageHashes pages[] = {{"/index.html", std::span(&inline_style, 1)}};
  const weft::Displacement one_slot[] = {{0, 0}};  // every page lands in the one slot; the comparison decides
  weft::AssetTableDescriptor descriptor = table.descriptor();
  descriptor.page_displacements = one_slot;
  descriptor.pages = pages;
  const weft::EmbeddedAssets assets(descriptor);
  const auto with_page = assets.csp_hashes("/index.html");
  ASSERT_EQ(with_page.size(), 2u);
  EXPECT_EQ(with_page[0].text, weft::csp_sha256_source(bytes("a")));
  EXPECT_EQ(with_page[1].text, "'sha256-style'");
  EXPECT_EQ(assets.csp_hashes("/other.html").size(), 1u);
}

}  // namespace
