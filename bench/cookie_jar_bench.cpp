// Start-up of the HTTP client with its cookie jar on disk: a full jar (3000 cookies), and a jar file
// of 20,000 cookies of one domain as a server in scope could have left it before the jar had limits. Both are loaded in
// time linear in the file; the second keeps only the newest cookies of the domain.
//
// Counter: file_MB, the size of the jar's file.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "http/cookie_store.hpp"
#include "http/http_client.hpp"
#include "weft/json.hpp"

namespace {

namespace fs = std::filesystem;

fs::path write_jar(std::size_t domains, std::size_t per_domain) {
  char* made = g_dir_make_tmp("cookie-bench-XXXXXX", nullptr);
  fs::path folder(made);
  g_free(made);
  weft::Json cookies = weft::Json::array();
  for (std::size_t i = 0; i < per_domain; ++i)
    for (std::size_t d = 0; d < domains; ++d)
      cookies.push_back({{"name", "cookie" + std::to_string(i)},
                         {"value", std::string(100, 'v')},
                         {"domain", "site" + std::to_string(d) + ".example.com"},
                         {"path", "/"},
                         {"expires", 4102444800},
                         {"secure", true},
                         {"http_only", true},
                         {"same_site", "lax"}});
  std::ofstream(folder / "cookies.json") << weft::Json{{"version", 1}, {"cookies", cookies}}.dump(1);
  return folder;
}

void start_with(benchmark::State& state, std::size_t domains, std::size_t per_domain) {
  fs::path folder = write_jar(domains, per_domain);
  const fs::path jar = folder / "cookies.json";
  const std::string saved = [&] {
    std::ifstream in(jar, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (auto _ : state) {
    auto client =
        weft::http::HttpClient::start({.cookie_folder = folder, .user_agent = "bench", .trusted_ca_file = {}});
    if (!client) {
      state.SkipWithError(client.error().message.c_str());
      break;
    }
    state.PauseTiming();
    client->reset();
    // The next start reads the file as it was, not as the client trimmed it.
    std::ofstream(jar, std::ios::binary | std::ios::trunc) << saved;
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(saved.size()) / 1e6;
  fs::remove_all(folder);
}

void BM_StartWithEmptyJar(benchmark::State& state) { start_with(state, 0, 0); }
BENCHMARK(BM_StartWithEmptyJar)->Unit(benchmark::kMillisecond);

// 20 domains of 150 cookies: the jar's limit in all.
void BM_StartWithFullJar(benchmark::State& state) { start_with(state, 20, weft::http::kMaxCookies / 20); }
BENCHMARK(BM_StartWithFullJar)->Unit(benchmark::kMillisecond);

void BM_StartWithUnboundedJarOfOneDomain(benchmark::State& state) { start_with(state, 1, 20000); }
BENCHMARK(BM_StartWithUnboundedJarOfOneDomain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
