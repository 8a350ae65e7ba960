// Delete tokens at rest: sealed in the database, answered as sent.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/delete_token_protection.h"
#include "commands/history_db.h"
#include "commands/history_fixture.h"

namespace tavimor {
namespace {

using testing_history::HistoryTest;
using testing_history::RawDb;

constexpr const char* kToken = "Zq7-delete-token-4f1b9e2c";

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class DeleteTokenTest : public HistoryTest {
 protected:
  void SetUp() override {
    path = snap_file("a.png");
    insert_snap(svc(), snap(path));
  }
  std::optional<std::string> listed_token() {
    auto list = get_history(svc(), 1);
    EXPECT_TRUE(list.ok()) << list.error();
    if (!list.ok() || list->empty()) {
      ADD_FAILURE() << "no row listed";
      return std::nullopt;
    }
    return list->front().delete_token;
  }
  std::optional<std::string> stored_token() {
    RawDb raw(db_file());
    return raw.text("SELECT delete_token FROM snaps");
  }
  void store_raw_token(const std::string& value) {
    RawDb raw(db_file());
    raw.exec("UPDATE snaps SET delete_token = '" + value + "'");
  }
  std::string path;
};

TEST_F(DeleteTokenTest, TokenIsSealedInTheFileAndAnsweredAsSent) {
  ASSERT_TRUE(app.secrets.secrets.empty());
  ASSERT_TRUE(set_remote_url(svc(), path, "https://img.example/a", kToken).ok());
  EXPECT_EQ(app.secrets.secrets.count(std::string(kHistoryKeyName)), 1u) << "the key is made at first need";

  const auto stored = stored_token();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->starts_with(kProtectedTokenPrefix)) << *stored;
  EXPECT_EQ(file_bytes(db_file()).find(kToken), std::string::npos);
  EXPECT_EQ(listed_token(), kToken);

  // A second token uses the same key; sealing twice never gives the same text.
  ASSERT_TRUE(set_remote_url(svc(), path, "https://img.example/a", kToken).ok());
  EXPECT_NE(stored_token(), stored);
  EXPECT_EQ(listed_token(), kToken);
}

TEST_F(DeleteTokenTest, TokensThatCannotBeOpenedAreAnsweredAsNone) {
  ASSERT_TRUE(set_remote_url(svc(), path, "https://img.example/a", kToken).ok());
  const std::string sealed = *stored_token();
  const std::string key = app.secrets.secrets.at(std::string(kHistoryKeyName));
  const std::string body = sealed.substr(kProtectedTokenPrefix.size());

  struct Case {
    const char* name;
    std::string stored;
    std::function<void(fakes::FakeSecretStore&)> keyring;
    std::optional<std::string> expected;
  };
  const auto keep = [](fakes::FakeSecretStore&) {};
  const std::vector<Case> cases = {
      {"sealed, right key", sealed, keep, kToken},
      {"clear text from an earlier install", "legacy-clear-token", keep, "legacy-clear-token"},
      {"empty clear text", "", keep, ""},
      {"another user's key", sealed,
       [](fakes::FakeSecretStore& s) { s.secrets[std::string(kHistoryKeyName)] = std::string(43, 'A') + "="; },
       std::nullopt},
      {"key gone", sealed, [](fakes::FakeSecretStore& s) { s.secrets.clear(); }, std::nullopt},
      {"keyring unavailable", sealed, [](fakes::FakeSecretStore& s) { s.error = "no keyring"; }, std::nullopt},
      {"stored key damaged", sealed,
       [](fakes::FakeSecretStore& s) { s.secrets[std::string(kHistoryKeyName)] = "short"; }, std::nullopt},
      {"one byte changed", std::string(kProtectedTokenPrefix) + (body[0] == 'A' ? 'B' : 'A') + body.substr(1), keep,
       std::nullopt},
      {"cut short", sealed.substr(0, sealed.size() - 8), keep, std::nullopt},
      {"not base64", std::string(kProtectedTokenPrefix) + "!!!!", keep, std::nullopt},
      {"prefix alone", std::string(kProtectedTokenPrefix), keep, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.secrets.error.reset();
    app.secrets.secrets = {{std::string(kHistoryKeyName), key}};
    c.keyring(app.secrets);
    store_raw_token(c.stored);
    EXPECT_EQ(listed_token(), c.expected);
  }
}

TEST_F(DeleteTokenTest, WithoutAKeyringTheLinkIsKeptAndTheTokenIsNot) {
  app.secrets.error = "Cannot autolaunch D-Bus without X11 $DISPLAY";
  ::testing::internal::CaptureStderr();
  const auto set = set_remote_url(svc(), path, "https://img.example/a", kToken);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(set.ok()) << set.error();

  RawDb raw(db_file());
  EXPECT_EQ(raw.text("SELECT remote_url FROM snaps"), "https://img.example/a");
  EXPECT_FALSE(stored_token());
  EXPECT_EQ(file_bytes(db_file()).find(kToken), std::string::npos);
  EXPECT_EQ(log,
            "[tavimor] delete token not stored: the history key could not be read: Cannot autolaunch D-Bus "
            "without X11 $DISPLAY\n");
}

// A key that is stored but can not be read (a locked keyring, its prompt
// dismissed) is never replaced, even where storing would succeed: every
// token sealed with it would become unreadable.
TEST_F(DeleteTokenTest, AKeyThatCannotBeReadIsNeverReplaced) {
  ASSERT_TRUE(set_remote_url(svc(), path, "https://img.example/a", kToken).ok());
  const auto sealed = stored_token();
  const std::string key = app.secrets.secrets.at(std::string(kHistoryKeyName));

  const std::string second = snap_file("b.png");
  insert_snap(svc(), snap(second));
  for (const char* failure : {"secret store: the keyring is locked and was not unlocked",
                              "secret store: Timeout was reached"}) {
    SCOPED_TRACE(failure);
    app.secrets.lookup_error = failure;
    ::testing::internal::CaptureStderr();
    const auto set = set_remote_url(svc(), second, "https://img.example/b", "second-token-77a1");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(app.secrets.secrets.at(std::string(kHistoryKeyName)), key);
    EXPECT_EQ(app.secrets.secrets.size(), 1u);
    EXPECT_EQ(log, std::string("[tavimor] delete token not stored: the history key could not be read: ") + failure + "\n");
    RawDb raw(db_file());
    EXPECT_FALSE(raw.text("SELECT delete_token FROM snaps WHERE path = '" + second + "'"));
  }

  // Readable again: the first token opens with the key it was sealed with.
  app.secrets.lookup_error.reset();
  EXPECT_EQ(stored_token(), sealed);
  const auto list = get_history(svc(), 3);
  ASSERT_TRUE(list.ok()) << list.error();
  for (const auto& row : *list) EXPECT_EQ(row.delete_token, row.path == path ? std::optional<std::string>(kToken) : std::nullopt) << row.path;
}

}  // namespace
}  // namespace tavimor
