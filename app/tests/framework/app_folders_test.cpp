#include "framework/app_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// Sets the XDG variables and HOME for one test and puts the old values back after it.
class EnvGuard {
 public:
  EnvGuard() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EnvGuard() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  std::vector<std::optional<std::string>> saved_;
};

// A relative or empty XDG variable is ignored: the folder then comes from the home
// folder, never from the current folder.
TEST(AppFolders, AbsoluteXdgHomesAreUsedOthersFallBackToHome) {
  const struct {
    const char* value;  // the same for all three XDG variables
    const char* config;
    const char* data;
    const char* cache;
  } cases[] = {
      {"/x/y", "/x/y/app", "/x/y/app", "/x/y/app"},
      {nullptr, "/home/u/.config/app", "/home/u/.local/share/app", "/home/u/.cache/app"},
      {"", "/home/u/.config/app", "/home/u/.local/share/app", "/home/u/.cache/app"},
      {"rel/dir", "/home/u/.config/app", "/home/u/.local/share/app", "/home/u/.cache/app"},
      {"./here", "/home/u/.config/app", "/home/u/.local/share/app", "/home/u/.cache/app"},
  };
  EnvGuard guard;
  EnvGuard::set("HOME", "/home/u");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) EnvGuard::set(name, c.value);
    const AppFolders f = app_folders("app");
    EXPECT_EQ(f.config, fs::path(c.config));
    EXPECT_EQ(f.data, fs::path(c.data));
    EXPECT_EQ(f.cache, fs::path(c.cache));
    EXPECT_EQ(f.web_data, f.data / "webview");
    EXPECT_EQ(f.web_cache, f.cache / "webview");
  }
}

}  // namespace
}  // namespace tavimor
