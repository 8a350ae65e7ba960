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
            "[tavimor] delete token not stored: no key in the protected storage: Cannot autolaunch D-Bus without X11 "
            "$DISPLAY\n");
}

}  // namespace
}  // namespace tavimor
