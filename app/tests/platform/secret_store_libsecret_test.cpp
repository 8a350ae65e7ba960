#include "platform/secret_store_libsecret.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavimor {
namespace {

// Storing and reading back needs a running keyring; the end-to-end tests
// cover that. Here: a session without any Secret Service answers errors.
TEST(LibsecretStore, NoSecretServiceGivesClearErrors) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavimor-test-bus", 1);
  LibsecretStore store;
  const auto looked_up = store.lookup("upload-token");
  ASSERT_FALSE(looked_up.ok());
  EXPECT_EQ(looked_up.error().rfind("secret store: ", 0), 0U) << looked_up.error();
  const Status stored = store.store("upload-token", "abc");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("secret store: ", 0), 0U) << stored.error();
  EXPECT_FALSE(store.remove("upload-token").ok());
}

// Refused before anything is sent, on the waiting and on the page's path alike.
TEST(LibsecretStore, RefusesSecretsTheKeyringCannotKeepBeforeSending) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavimor-test-bus", 1);
  LibsecretStore store;
  const struct {
    std::string secret;
    std::string error;
  } cases[] = {
      {std::string("ab\0cd", 5), "secret store: the secret holds a zero byte"},
      {std::string(kMaxSecretBytes + 1, 'x'), "secret store: the secret is too long (65537 bytes; at most 65536)"},
      {std::string(68'000'000, 'x'), "secret store: the secret is too long (68000000 bytes; at most 65536)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.store("upload-token", c.secret).error(), c.error);
    std::optional<Status> answered;
    store.store_async("upload-token", c.secret, [&](Status s) { answered = s; });
    ASSERT_TRUE(answered.has_value()) << "answered at once";
    EXPECT_EQ(answered->error(), c.error);
  }
  // The longest secret kept goes on to the keyring (here: none).
  const Status longest = store.store("upload-token", std::string(kMaxSecretBytes, 'x'));
  EXPECT_EQ(longest.error().find("too long"), std::string::npos) << longest.error();
}

}  // namespace
}  // namespace tavimor
