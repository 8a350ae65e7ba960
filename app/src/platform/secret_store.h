#pragma once
// The user's protected storage (a keyring): small secrets by name.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tavimor {

// The longest secret kept. Secrets are tokens and keys of at most a few
// hundred bytes; the bound keeps every message to the keyring far below what
// the session bus carries (a bus that is sent more drops the connection).
inline constexpr size_t kMaxSecretBytes = 64 * 1024;

class SecretStore {
 public:
  using Found = Result<std::optional<std::string>>;
  using FoundDone = std::function<void(Found)>;
  using Done = std::function<void(Status)>;

  virtual ~SecretStore() = default;
  // None when nothing is stored under the name. These wait for the answer:
  // an implementation that talks to another process bounds the wait.
  virtual Found lookup(std::string_view name) = 0;
  virtual Status store(std::string_view name, std::string_view secret) = 0;
  virtual Status remove(std::string_view name) = 0;

  // The same without waiting: `done` runs once, later on the main loop or at
  // once. An implementation that talks to another process overrides these.
  virtual void lookup_async(std::string name, FoundDone done) { done(lookup(name)); }
  virtual void store_async(std::string name, std::string secret, Done done) { done(store(name, secret)); }
  virtual void remove_async(std::string name, Done done) { done(remove(name)); }
};

}  // namespace tavimor
