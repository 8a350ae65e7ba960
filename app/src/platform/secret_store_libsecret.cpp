#include "platform/secret_store_libsecret.h"

#include <libsecret/secret.h>

#include <string>
#include <utility>

namespace tavimor {

namespace {

// The items' schema: one text attribute, the secret's name.
SecretSchema schema_with(SecretSchemaFlags flags) {
  return {"com.tavimor.app.Secret",
          flags,
          {
              {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
          },
          0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

const SecretSchema* schema() {
  static const SecretSchema kSchema = schema_with(SECRET_SCHEMA_NONE);
  return &kSchema;
}

// The same for lookups, by the name alone: the keyring does not always match
// the schema of a locked item, and would then answer "nothing" without even
// offering to unlock it.
const SecretSchema* lookup_schema() {
  static const SecretSchema kSchema = schema_with(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &kSchema;
}

constexpr const char* kDeclined =
    "secret store: the keyring prompt was dismissed or not answered; nothing is stored until the next start";

// No keyring answers a store this slowly unless it has asked the user first.
constexpr auto kPromptTime = std::chrono::seconds(2);

constexpr const char* kLocked = "secret store: the keyring is locked and was not unlocked";

Error secret_error(GError* error) {
  std::string text = "secret store: ";
  text += error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message
                                                                                    : "unknown failure";
  if (error != nullptr) g_error_free(error);
  return err(std::move(text));
}

// The calls themselves, run on the worker thread.

// Whether the keyring holds an item under `name`, asked without unlocking
// anything: answers the number of unlocked and of locked items. By the name
// alone: the keyring does not always match the schema of a locked item.
Result<std::pair<size_t, size_t>> count_items(const std::string& name, GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (bus == nullptr) return secret_error(error);
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "name", name.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
      g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
      &error);
  g_object_unref(bus);
  if (reply == nullptr) return secret_error(error);
  GVariant* unlocked = g_variant_get_child_value(reply, 0);
  GVariant* locked = g_variant_get_child_value(reply, 1);
  const std::pair<size_t, size_t> counts{g_variant_n_children(unlocked), g_variant_n_children(locked)};
  g_variant_unref(unlocked);
  g_variant_unref(locked);
  g_variant_unref(reply);
  return counts;
}

// A stored secret that stays locked (the keyring prompt dismissed, or no
// prompt possible) is a failure, not "nothing stored": libsecret answers
// both alike, and a caller that took it for none would make a new secret
// and store it over the one it cannot see. So "none" is answered only when
// the keyring lists no such item at all.
SecretStore::Found lookup_now(const std::string& name, GCancellable* cancellable) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(lookup_schema(), cancellable, &error, "name", name.c_str(), nullptr);
  if (error != nullptr) return secret_error(error);
  if (secret != nullptr) {
    std::optional<std::string> value{secret};
    secret_password_free(secret);
    return value;
  }
  auto counts = count_items(name, cancellable);
  if (!counts) return err(counts.error());
  if (counts->second > 0) return err(kLocked);
  if (counts->first > 0) return err("secret store: the secret is stored but could not be read");
  return std::optional<std::string>{};
}

Status store_now(const std::string& name, const std::string& secret, std::atomic<bool>& declined,
                 GCancellable* cancellable) {
  if (declined) return err(kDeclined);
  const std::string label = "Tavimor: " + name;
  const auto started = std::chrono::steady_clock::now();
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     secret.c_str(), cancellable, &error, "name", name.c_str(),
                                                     nullptr);
  if (stored && error == nullptr) return {};
  // A prompt that the user dismissed ends the store with an error that does
  // not say so (the keyring is then asked to store into no collection), or
  // with none; one left open until the time limit ends it cancelled. A store
  // that fails only after seconds has been waiting on a prompt (or on a
  // keyring that does not answer). In every such case the next store would
  // prompt again, or wait again.
  const bool slow = std::chrono::steady_clock::now() - started >= kPromptTime;
  if (error == nullptr || slow || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    declined = true;
    if (error != nullptr) g_error_free(error);
    return err(kDeclined);
  }
  return secret_error(error);
}

Status remove_now(const std::string& name, GCancellable* cancellable) {
  GError* error = nullptr;
  // Answers false with no error when nothing was stored: that is no failure.
  secret_password_clear_sync(schema(), cancellable, &error, "name", name.c_str(), nullptr);
  if (error != nullptr) return secret_error(error);
  return {};
}

}  // namespace

LibsecretStore::LibsecretStore(CallLimits wait_limits, CallLimits async_limits)
    : wait_limits_(wait_limits), async_limits_(async_limits) {}

std::optional<std::string> LibsecretStore::refusal(std::string_view secret) const {
  // The service keeps text; a zero byte would cut the secret short unseen.
  if (secret.find('\0') != std::string_view::npos) return "secret store: the secret holds a zero byte";
  if (secret.size() > kMaxSecretBytes) {
    return "secret store: the secret is too long (" + std::to_string(secret.size()) + " bytes; at most " +
           std::to_string(kMaxSecretBytes) + ")";
  }
  if (*declined_) return kDeclined;
  return std::nullopt;
}

SecretStore::Found LibsecretStore::lookup(std::string_view name) {
  return worker_.call_and_wait<Found>([key = std::string(name)](GCancellable* c) { return lookup_now(key, c); },
                                      wait_limits_);
}

Status LibsecretStore::store(std::string_view name, std::string_view secret) {
  if (auto refused = refusal(secret)) return err(*refused);
  return worker_.call_and_wait<Status>(
      [key = std::string(name), value = std::string(secret), declined = declined_](GCancellable* c) {
        return store_now(key, value, *declined, c);
      },
      wait_limits_);
}

Status LibsecretStore::remove(std::string_view name) {
  return worker_.call_and_wait<Status>([key = std::string(name)](GCancellable* c) { return remove_now(key, c); },
                                       wait_limits_);
}

void LibsecretStore::lookup_async(std::string name, FoundDone done) {
  worker_.call<Found>([key = std::move(name)](GCancellable* c) { return lookup_now(key, c); }, async_limits_,
                      std::move(done));
}

void LibsecretStore::store_async(std::string name, std::string secret, Done done) {
  if (auto refused = refusal(secret)) return done(err(*refused));
  worker_.call<Status>(
      [key = std::move(name), value = std::move(secret), declined = declined_](GCancellable* c) {
        return store_now(key, value, *declined, c);
      },
      async_limits_, std::move(done));
}

void LibsecretStore::remove_async(std::string name, Done done) {
  worker_.call<Status>([key = std::move(name)](GCancellable* c) { return remove_now(key, c); }, async_limits_,
                       std::move(done));
}

}  // namespace tavimor
