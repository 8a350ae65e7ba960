#pragma once
// Secrets kept by the desktop's Secret Service (the user's keyring).
#include "platform/secret_store.h"

namespace tavimor {

class LibsecretStore : public SecretStore {
 public:
  Result<std::optional<std::string>> lookup(std::string_view name) override;
  Status store(std::string_view name, std::string_view secret) override;
  Status remove(std::string_view name) override;
};

}  // namespace tavimor
