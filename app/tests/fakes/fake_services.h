#pragma once
// One fake per platform interface, shared by every unit test.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace tavimor::fakes {

// When `trace` is set, the fakes that take one append what they were asked
// ("monitors", "capture", "clipboard set", "sleep 200", "now") so tests can
// check the order of effects across services and windows.
using Trace = std::vector<std::string>;

class FakeScreen : public Screen {
 public:
  std::vector<Monitor> monitor_list{{0, 0, 64, 48}};
  std::optional<std::string> monitors_error;
  std::optional<std::string> capture_error;
  int captures = 0;
  // When set, answers capture number `call` (0 first) in place of the pattern.
  std::function<Result<RgbaImage>(const Monitor&, int call)> on_capture;
  Trace* trace = nullptr;
  // Pixel (x, y) of a monitor reads as a pattern unique to its desktop position.
  Result<std::vector<Monitor>> monitors() override {
    if (trace) trace->push_back("monitors");
    if (monitors_error) return err(*monitors_error);
    return monitor_list;
  }
  Result<RgbaImage> capture(const Monitor& m) override;
  static void pattern(int32_t desktop_x, int32_t desktop_y, uint8_t out[4]);
};

class FakeClipboard : public Clipboard {
 public:
  std::vector<ClipboardFormat> formats;
  std::optional<std::string> error;
  int sets = 0;
  Trace* trace = nullptr;
  Status set(std::vector<ClipboardFormat> f) override {
    ++sets;
    if (trace) trace->push_back("clipboard set");
    if (error) return err(*error);
    formats = std::move(f);
    return {};
  }
};

class FakeFolders : public KnownFolders {
 public:
  std::optional<std::filesystem::path> pictures_dir;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> pictures() override { return pictures_dir; }
  std::optional<std::filesystem::path> data_home() override { return data_dir; }
};

class FakeLauncher : public Launcher {
 public:
  std::vector<std::filesystem::path> opened;
  std::optional<std::string> error;
  Status open_folder(const std::filesystem::path& p) override {
    if (error) return err(*error);
    opened.push_back(p);
    return {};
  }
};

class FakeClock : public Clock {
 public:
  LocalDateTime time{2025, 3, 14, 9, 26, 53, 123'456'700, 3600};
  unsigned slept_ms = 0;
  std::vector<unsigned> sleeps;
  Trace* trace = nullptr;
  LocalDateTime now() override {
    if (trace) trace->push_back("now");
    return time;
  }
  void sleep_ms(unsigned ms) override { sleep_us(int64_t{ms} * 1000); }
  // Steady time moves by the sleeps, and by `work_us` at every reading (work
  // done between two readings).
  int64_t steady = 0;
  int64_t work_us = 0;
  int64_t steady_us() override {
    steady += work_us;
    return steady;
  }
  // Recorded in whole milliseconds when whole ("sleep 100"), else "sleep 92.5".
  void sleep_us(int64_t us) override {
    if (us <= 0) return;
    steady += us;
    const auto ms = static_cast<unsigned>(us / 1000);
    if (trace) {
      trace->push_back(us % 1000 == 0 ? "sleep " + std::to_string(ms)
                                      : "sleep " + std::to_string(ms) + "." + std::to_string(us % 1000 / 100));
    }
    slept_ms += ms;
    sleeps.push_back(ms);
  }
};

class FakeSecretStore : public SecretStore {
 public:
  std::map<std::string, std::string, std::less<>> secrets;
  std::optional<std::string> error;
  std::optional<std::string> lookup_error;  // a failure of reading only (a locked keyring)
  Result<std::optional<std::string>> lookup(std::string_view name) override {
    if (error) return err(*error);
    if (lookup_error) return err(*lookup_error);
    const auto it = secrets.find(name);
    if (it == secrets.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  Status store(std::string_view name, std::string_view secret) override {
    if (error) return err(*error);
    secrets[std::string(name)] = std::string(secret);
    return {};
  }
  Status remove(std::string_view name) override {
    if (error) return err(*error);
    secrets.erase(std::string(name));
    return {};
  }
};

// A temporary folder removed with the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file's bytes as text; empty when it cannot be read.
std::string read_all(const std::filesystem::path& path);

}  // namespace tavimor::fakes
