#pragma once
// The user's protected storage (a keyring): small secrets by name.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tavimor {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when nothing is stored under the name.
  virtual Result<std::optional<std::string>> lookup(std::string_view name) = 0;
  virtual Status store(std::string_view name, std::string_view secret) = 0;
  virtual Status remove(std::string_view name) = 0;
};

}  // namespace tavimor
