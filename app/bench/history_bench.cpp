// The cost of the history operations: each one opens history.db afresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "commands/history_db.h"
#include "platform/services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// Offers only a data home. `data` has to be filled before the first history call, which the
// History constructor does.
struct Folders : KnownFolders {
  fs::path data;
  std::optional<fs::path> pictures() override { return std::nullopt; }
  std::optional<fs::path> data_home() override { return data; }
};

struct Secrets : SecretStore {
  // std::less<> lets lookup search by string_view without building a string first.
  std::map<std::string, std::string, std::less<>> kept;
  Result<std::optional<std::string>> lookup(std::string_view name) override {
    const auto it = kept.find(name);
    return it == kept.end() ? std::optional<std::string>{} : std::optional<std::string>{it->second};
  }
  Status store(std::string_view name, std::string_view secret) override {
    kept[std::string(name)] = std::string(secret);
    return {};
  }
  Status remove(std::string_view name) override {
    kept.erase(std::string(name));
    return {};
  }
};

// One object stands in for four services: screen, clipboard and launcher calls fail with an error,
// while the clock answers zeros and returns from its sleeps at once.
struct Unused : Screen, Clipboard, Launcher, Clock {
  Result<std::vector<Monitor>> monitors() override { return err("unused"); }
  Result<RgbaImage> capture(const Monitor&) override { return err("unused"); }
  Status set(std::vector<ClipboardFormat>) override { return err("unused"); }
  Status open_folder(const fs::path&) override { return err("unused"); }
  LocalDateTime now() override { return {}; }
  void sleep_ms(unsigned) override {}
  int64_t steady_us() override { return 0; }
  void sleep_us(int64_t) override {}
};

// A data home with `rows` snaps whose files exist, each with a link and a sealed token.
class History {
 public:
  // Every row names the same file, and BM_GetHistory relies on these inserts staying separate
  // rows: 500 inserts must list as 500. With `rows` 0 there is no snap for the link that follows,
  // so that result is ignored.
  explicit History(int rows) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tavimor-bench-XXXXXX";
    folders.data = mkdtemp(pattern);
    const auto file = folders.data / "snap_2025-03-14_09-26-53-123.png";
    std::ofstream(file) << "png";
    for (int i = 0; i < rows; ++i) {
      insert_snap(svc, Snap{file.string(), "2025-03-14T09:26:53.123+01:00", 1920, 1080, {}, {}, true});
    }
    (void)set_remote_url(svc, file.string(), "https://example.invalid/i/abc", "delete-token-0123456789abcdef");
  }
  ~History() { fs::remove_all(folders.data); }
  Folders folders;
  Secrets secrets;
  Unused unused;
  // Declared last because it is built from the members above, which must be constructed first.
  // `unused` fills the four slots for screen, clipboard, launcher and clock.
  Services svc{unused, unused, folders, unused, unused, secrets};
};

void BM_GetHistory(benchmark::State& state) {
  History h(500);
  const int64_t limit = state.range(0);
  for (auto _ : state) {
    auto list = get_history(h.svc, limit);
    // Both limits, 3 and 500, are within the 500 stored rows, so a correct answer has exactly
    // `limit` entries.
    if (!list || list->size() != static_cast<size_t>(limit)) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_GetHistory)->Arg(3)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_InsertSnap(benchmark::State& state) {
  History h(0);
  const Snap snap{(h.folders.data / "a.png").string(), "2025-03-14T09:26:53.123+01:00", 1920, 1080, {}, {}, true};
  // Starts from no rows and adds one per iteration, so the table grows while it is being timed.
  for (auto _ : state) insert_snap(h.svc, snap);
}
BENCHMARK(BM_InsertSnap)->Unit(benchmark::kMillisecond);

void BM_SetRemoteUrl(benchmark::State& state) {
  History h(1);
  // Must spell the path exactly as the constructor stored it, since the update finds its row by
  // path. The same link and token are written each time, so the row count stays at 1.
  const auto path = (h.folders.data / "snap_2025-03-14_09-26-53-123.png").string();
  for (auto _ : state) {
    if (!set_remote_url(h.svc, path, "https://example.invalid/i/abc", "delete-token-0123456789abcdef")) {
      state.SkipWithError("update failed");
    }
  }
}
BENCHMARK(BM_SetRemoteUrl)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavimor
