#include "platform/secret_store_libsecret.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(LibsecretStore, RefusesASecretWithAZeroByte) {
  LibsecretStore store;
  const Status stored = store.store("upload-token", std::string_view("ab\0cd", 5));
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "secret store: the secret holds a zero byte");
}

}  // namespace
}  // namespace tavimor
