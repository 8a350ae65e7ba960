#pragma once
// Secrets kept by the desktop's Secret Service (the user's keyring). Every
// call runs on a worker thread of its own, one at a time, with time limits:
// a hung or missing keyring never holds up the main loop for long, and the
// keyring never shows two prompts at once for this program. Once the user
// dismisses a keyring prompt (or leaves it unanswered), storing is refused
// for the rest of the run instead of prompting again at every store.
#include <atomic>
#include <memory>

#include "platform/call_worker.h"
#include "platform/secret_store.h"

namespace tavimor {

class LibsecretStore : public SecretStore {
 public:
  // The waiting calls come from commands on the main loop: they give up
  // soon. The others answer the pages: they give up later, and a call that
  // waits on a keyring prompt is cancelled (the prompt closed) only when a
  // person would long have answered it.
  static constexpr CallLimits kWaitLimits{std::chrono::seconds(3), std::chrono::seconds(120)};
  static constexpr CallLimits kAsyncLimits{std::chrono::seconds(5), std::chrono::seconds(120)};

  LibsecretStore() : LibsecretStore(kWaitLimits, kAsyncLimits) {}
  LibsecretStore(CallLimits wait_limits, CallLimits async_limits);

  Found lookup(std::string_view name) override;
  Status store(std::string_view name, std::string_view secret) override;
  Status remove(std::string_view name) override;
  void lookup_async(std::string name, FoundDone done) override;
  void store_async(std::string name, std::string secret, Done done) override;
  void remove_async(std::string name, Done done) override;

 private:
  // A failure known before asking the keyring.
  std::optional<std::string> refusal(std::string_view secret) const;

  CallLimits wait_limits_;
  CallLimits async_limits_;
  // Set on the worker thread when a prompt was dismissed or left unanswered.
  std::shared_ptr<std::atomic<bool>> declined_ = std::make_shared<std::atomic<bool>>(false);
  CallWorker worker_{"the keyring"};
};

}  // namespace tavimor
