#pragma once
// Delete tokens at rest: sealed with a per-user key kept in the user's
// protected storage, written as "tvm1:" + base64(nonce | ciphertext | tag).
// The key is looked up at the first token of an operation and kept only for
// that operation.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store.h"
#include "util/result.h"

namespace tavimor {

inline constexpr std::string_view kHistoryKeyName = "tavimor.historyKey";
inline constexpr std::string_view kProtectedTokenPrefix = "tvm1:";

class DeleteTokenProtection {
 public:
  explicit DeleteTokenProtection(SecretStore& secrets) : secrets_(secrets) {}
  ~DeleteTokenProtection();
  DeleteTokenProtection(const DeleteTokenProtection&) = delete;
  DeleteTokenProtection& operator=(const DeleteTokenProtection&) = delete;

  // The protected text; the key is made and stored at its first use. Fails
  // when the protected storage can't give or keep a key; the error text never
  // holds the token.
  Result<std::string> protect(std::string_view token);
  // A value without the prefix (stored in the clear by an earlier install) is
  // answered unchanged; a protected value that can't be opened (another key,
  // damaged, no protected storage) is answered as none.
  std::optional<std::string> unprotect(std::string_view stored);

 private:
  using Key = std::array<uint8_t, 32>;
  enum class State { unknown, loaded, missing, failed };
  // Loads the key once; `create` makes and stores one when there is none.
  Status load_key(bool create);

  SecretStore& secrets_;
  Key key_{};
  State state_ = State::unknown;
  std::string failure_;
};

}  // namespace tavimor
