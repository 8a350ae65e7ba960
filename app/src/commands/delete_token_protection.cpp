/*
 * Seals and opens delete tokens with XChaCha20-Poly1305 under one 32-byte key from the secret
 * store. Both directions go through `load_key`, which remembers its outcome in `state_`, so the
 * store is asked at most once for an existing key. Only sealing may create a key. Temporary copies
 * of the key are wiped once used, and the destructor wipes the member.
 */
#include "commands/delete_token_protection.h"

#include <sodium.h>

#include <vector>

namespace tavimor {

namespace {

constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

// `sodium_init` answers 1 when the library is already initialised, so only a negative result is a
// failure. The static keeps the first outcome for the whole process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string to_base64(const uint8_t* bytes, size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, kBase64), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, kBase64);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 covers a rounded-down division. A 32-byte
  // key is 44 characters, which gives room for 36 bytes.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t n = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still succeeds, so
  // the comparison is what rejects trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &n, &end, kBase64) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

}  // namespace

DeleteTokenProtection::~DeleteTokenProtection() { sodium_memzero(key_.data(), key_.size()); }

// `loaded` and `failed` are final for this object. `missing` is not: an `unprotect` that found no
// key can be followed by a `protect` that makes one without a second lookup.
Status DeleteTokenProtection::load_key(bool create) {
  if (state_ == State::loaded) return {};
  if (state_ == State::failed) return err(failure_);
  if (state_ == State::unknown) {
    if (!sodium_ready()) {
      state_ = State::failed;
      failure_ = "the cryptography library could not start";
      return err(failure_);
    }
    auto stored = secrets_.lookup(kHistoryKeyName);
    if (!stored) {
      state_ = State::failed;
      failure_ = "the history key could not be read: " + stored.error();
      return err(failure_);
    }
    if (!stored->has_value()) {
      state_ = State::missing;
    } else {
      auto bytes = from_base64(**stored);
      sodium_memzero(stored->value().data(), stored->value().size());
      if (!bytes || bytes->size() != key_.size()) {
        if (bytes) sodium_memzero(bytes->data(), bytes->size());
        // An unreadable key counts as failed, not missing, so it is not replaced by a fresh one
        // that could not open tokens sealed earlier.
        state_ = State::failed;
        failure_ = "the stored history key is unreadable";
        return err(failure_);
      }
      std::copy(bytes->begin(), bytes->end(), key_.begin());
      sodium_memzero(bytes->data(), bytes->size());
      state_ = State::loaded;
      return {};
    }
  }
  // No key yet.
  if (!create) return err("no history key");
  Key fresh{};
  crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
  std::string text = to_base64(fresh.data(), fresh.size());
  // Stored before it becomes `key_`, so no token is ever sealed with a key that was not kept.
  auto kept = secrets_.store(kHistoryKeyName, text);
  sodium_memzero(text.data(), text.size());
  if (!kept) {
    sodium_memzero(fresh.data(), fresh.size());
    state_ = State::failed;
    failure_ = "the history key could not be kept: " + kept.error();
    return err(failure_);
  }
  key_ = fresh;
  sodium_memzero(fresh.data(), fresh.size());
  state_ = State::loaded;
  return {};
}

Result<std::string> DeleteTokenProtection::protect(std::string_view token) {
  if (auto ready = load_key(true); !ready) return err(ready.error());
  // Laid out as nonce, ciphertext, tag. A 10-byte token takes 24 + 10 + 16 = 50 bytes, which is 68
  // base64 characters after the prefix.
  std::vector<uint8_t> sealed(kNonceBytes + token.size() + kTagBytes);
  // A new random nonce for each token, since a nonce must not repeat under the same key; sealing
  // the same token twice therefore gives different texts.
  randombytes_buf(sealed.data(), kNonceBytes);
  unsigned long long sealed_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kNonceBytes, &sealed_len,
                                             reinterpret_cast<const uint8_t*>(token.data()), token.size(), nullptr,
                                             0, nullptr, sealed.data(), key_.data());
  std::string out(kProtectedTokenPrefix);
  out += to_base64(sealed.data(), kNonceBytes + sealed_len);
  return out;
}

std::optional<std::string> DeleteTokenProtection::unprotect(std::string_view stored) {
  if (!stored.starts_with(kProtectedTokenPrefix)) return std::string(stored);
  const auto sealed = from_base64(stored.substr(kProtectedTokenPrefix.size()));
  // Guards the size subtraction below from wrapping; exactly nonce plus tag is accepted and stands
  // for an empty token.
  if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return std::nullopt;
  // Never creates a key here: a new one could not open a value that is already sealed.
  if (!load_key(false)) return std::nullopt;
  std::string token(sealed->size() - kNonceBytes - kTagBytes, '\0');
  unsigned long long token_len = 0;
  // Decryption checks the tag first, so a wrong key or a changed byte gives none and not garbled
  // text.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uint8_t*>(token.data()), &token_len, nullptr,
                                                 sealed->data() + kNonceBytes, sealed->size() - kNonceBytes,
                                                 nullptr, 0, sealed->data(), key_.data()) != 0) {
    return std::nullopt;
  }
  token.resize(token_len);
  return token;
}

}  // namespace tavimor
