// Delete tokens sealed with a key kept in a real keyring. Run by
// with_keyring.sh, which gives the test its own bus and unlocked keyring.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/delete_token_protection.h"
#include "commands/history_db.h"
#include "fakes/fake_services.h"
#include "platform/secret_store_libsecret.h"

namespace tavimor {
namespace {

// Kept as a named constant because the same text is saved, searched for in the database file and
// compared after reading back.
constexpr const char* kToken = "kr-delete-token-93e1c0a7";

TEST(HistoryKeyring, TokenSealedWithTheKeyringKeyReadsBackInALaterRun) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run me through with_keyring.sh";
  fakes::TempDir tmp;
  fakes::FakeScreen screen;
  fakes::FakeClipboard clipboard;
  fakes::FakeFolders folders;
  folders.data_dir = tmp.path();
  fakes::FakeLauncher launcher;
  fakes::FakeClock clock;
  const auto file = tmp.path() / "a.png";
  std::ofstream(file) << "png";

  {
    LibsecretStore keyring;
    // A lookup that succeeds with no value shows the keyring starts without the key. Were one left
    // there already, finding a key after the token is saved would prove nothing.
    ASSERT_EQ(keyring.lookup(kHistoryKeyName).value(), std::nullopt);
    Services svc{screen, clipboard, folders, launcher, clock, keyring};
    insert_snap(svc, Snap{file.string(), "t", 1, 1, std::nullopt, std::nullopt, true});
    ASSERT_TRUE(set_remote_url(svc, file.string(), "https://img.example/a", kToken).ok());
    const auto key = keyring.lookup(kHistoryKeyName);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_TRUE(key->has_value()) << "the key was made in the keyring";
  }

  // This looks at the file's own contents, since get_history gives the token back already unsealed
  // and could not show how it was stored.
  EXPECT_EQ(fakes::read_all(tmp.path() / "Tavimor" / "history.db").find(kToken), std::string::npos);

  // The first store is destroyed by now, so this new one has to get the key from the keyring
  // before the token in the same data folder can be read.
  LibsecretStore later;
  Services svc{screen, clipboard, folders, launcher, clock, later};
  const auto list = get_history(svc, 1);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().delete_token, kToken);
}

}  // namespace
}  // namespace tavimor
