#include "platform/secret_store_libsecret.h"

#include <libsecret/secret.h>

#include <string>

namespace tavimor {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.tavimor.app.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

Error secret_error(GError* error) {
  std::string text = "secret store: ";
  text += error != nullptr ? error->message : "unknown failure";
  if (error != nullptr) g_error_free(error);
  return err(std::move(text));
}

}  // namespace

Result<std::optional<std::string>> LibsecretStore::lookup(std::string_view name) {
  const std::string key(name);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "name", key.c_str(), nullptr);
  if (error != nullptr) return secret_error(error);
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> value{secret};
  secret_password_free(secret);
  return value;
}

Status LibsecretStore::store(std::string_view name, std::string_view secret) {
  // The service keeps text; a zero byte would cut the secret short unseen.
  if (secret.find('\0') != std::string_view::npos) return err("secret store: the secret holds a zero byte");
  const std::string key(name);
  const std::string value(secret);
  const std::string label = "Tavimor: " + key;
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value.c_str(), nullptr, &error, "name", key.c_str(), nullptr);
  if (!stored || error != nullptr) return secret_error(error);
  return {};
}

Status LibsecretStore::remove(std::string_view name) {
  const std::string key(name);
  GError* error = nullptr;
  // Answers false with no error when nothing was stored: that is no failure.
  secret_password_clear_sync(schema(), nullptr, &error, "name", key.c_str(), nullptr);
  if (error != nullptr) return secret_error(error);
  return {};
}

}  // namespace tavimor
