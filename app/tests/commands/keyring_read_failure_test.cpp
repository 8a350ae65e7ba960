// A delete-token key that the keyring holds but does not give out (locked,
// its unlock prompt dismissed or impossible) is never replaced by a new key.
// Run by keyring_read_failure.sh, which runs each step in turn against a real
// keyring: Seal while it is unlocked, Locked once it is locked (with another
// collection, always open, as the default one: where a new key would land),
// After once it has been started again and unlocked.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/delete_token_protection.h"
#include "commands/history_db.h"
#include "fakes/fake_services.h"
#include "platform/secret_store_libsecret.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstToken = "kr-first-token-5d2e81";
constexpr const char* kSecondToken = "kr-second-token-a7c934";

class KeyringReadFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* step = std::getenv("TAVIMOR_KEYRING_STEP");
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (step == nullptr || name != step) GTEST_SKIP() << "a step of keyring_read_failure.sh";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    dir = fs::path(home) / "steps";
    fs::create_directories(dir);
    folders.data_dir = dir;
  }
  Services& svc() { return services; }
  std::string snap(const char* name) {
    const auto file = dir / name;
    std::ofstream(file) << "png";
    return file.string();
  }
  std::optional<std::string> token_of(const std::string& path) {
    auto list = get_history(svc(), 10);
    EXPECT_TRUE(list.ok()) << list.error();
    if (list.ok()) {
      for (const auto& s : *list) {
        if (s.path == path) return s.delete_token;
      }
    }
    ADD_FAILURE() << "no row for " << path;
    return std::nullopt;
  }
  fs::path key_copy() const { return dir / "key-before"; }

  fs::path dir;
  fakes::FakeScreen screen;
  fakes::FakeClipboard clipboard;
  fakes::FakeFolders folders;
  fakes::FakeLauncher launcher;
  fakes::FakeClock clock;
  LibsecretStore keyring;
  Services services{screen, clipboard, folders, launcher, clock, keyring};
};

TEST_F(KeyringReadFailure, Seal) {
  const std::string first = snap("first.png");
  insert_snap(svc(), Snap{first, "t", 1, 1, std::nullopt, std::nullopt, true});
  ASSERT_TRUE(set_remote_url(svc(), first, "https://img.example/1", kFirstToken).ok());
  const auto key = keyring.lookup(kHistoryKeyName);
  ASSERT_TRUE(key.ok()) << key.error();
  ASSERT_TRUE(key->has_value());
  std::ofstream(key_copy()) << **key;
  EXPECT_EQ(token_of(first), kFirstToken);
}

TEST_F(KeyringReadFailure, Locked) {
  // The key is there but not given out: that is a failure, never "no key".
  const auto key = keyring.lookup(kHistoryKeyName);
  ASSERT_FALSE(key.ok()) << "the locked key was answered as " << (key->has_value() ? "a value" : "none");
  EXPECT_EQ(key.error(), "secret store: the keyring is locked and was not unlocked");

  const std::string second = snap("second.png");
  insert_snap(svc(), Snap{second, "t", 1, 1, std::nullopt, std::nullopt, true});
  ::testing::internal::CaptureStderr();
  const auto set = set_remote_url(svc(), second, "https://img.example/2", kSecondToken);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(log,
            "[tavimor] delete token not stored: the history key could not be read: secret store: the keyring is "
            "locked and was not unlocked\n");
  EXPECT_EQ(token_of(second), std::nullopt) << "the token was sealed with some other key";
  EXPECT_EQ(token_of((dir / "first.png").string()), std::nullopt);

  // Nothing was stored where the keyring would put a new key.
  const auto still = keyring.lookup(kHistoryKeyName);
  EXPECT_FALSE(still.ok()) << "a key is readable now: a new one was stored";
}

TEST_F(KeyringReadFailure, After) {
  std::ifstream in(key_copy());
  std::string before;
  std::getline(in, before);
  ASSERT_FALSE(before.empty());
  const auto key = keyring.lookup(kHistoryKeyName);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->value_or(""), before) << "the stored key changed";
  EXPECT_EQ(token_of((dir / "first.png").string()), kFirstToken);
  EXPECT_EQ(token_of((dir / "second.png").string()), std::nullopt);
}

}  // namespace
}  // namespace tavimor
