#pragma once
// Blocking calls to another process (the keyring, the notification service)
// run one at a time on a thread of their own, so the main loop never waits on
// a service that is slow, hung or waiting for the user. One at a time also
// means a service never shows two of its prompts at once for this program.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/result.h"

namespace tavimor {

struct CallLimits {
  // The caller has its answer by then: the call's own or a time-out failure.
  std::chrono::milliseconds answer;
  // The call's cancellable is cancelled then (not before `answer`); a call
  // still queued by then never starts.
  std::chrono::milliseconds cancel;
};

class CallWorker {
 public:
  // `service` names the other side in failure texts ("the keyring").
  explicit CallWorker(std::string service);
  ~CallWorker();
  CallWorker(const CallWorker&) = delete;
  CallWorker& operator=(const CallWorker&) = delete;

  // Runs `job` on the worker thread. `done` runs once on the main loop (the
  // default main context) with what the job answered, or with a time-out
  // failure once `limits.answer` has passed. While an earlier call is past
  // its answer limit the service is taken as not answering: `done` runs at
  // once with a failure. `job` must hold only plain data; `done` stays on
  // the main thread. T is a Result.
  template <class T>
  void call(std::function<T(GCancellable*)> job, CallLimits limits, std::function<void(T)> done);

  // The same, waiting on the calling thread for at most `limits.answer`.
  template <class T>
  T call_and_wait(std::function<T(GCancellable*)> job, CallLimits limits);

 private:
  struct Shared;
  // The failure text while the running call is past its answer limit.
  std::optional<std::string> busy_text() const;
  std::string late_text(std::chrono::milliseconds limit) const;
  // Queues `run`; `finished` follows it on the worker thread, also when
  // `run` was skipped because the call was cancelled before it started.
  void enqueue(std::function<void(GCancellable*)> run, std::function<void()> finished, CallLimits limits);
  // Adds a main-thread callback under a fresh id; `finish(id)` from any
  // thread runs and drops it on the main loop.
  uint64_t add_pending(std::function<void()> on_finished);
  std::function<void()> finish(uint64_t id) const;
  static void on_main_after(std::chrono::milliseconds delay, std::function<void()> fn);

  std::string service_;
  std::shared_ptr<Shared> shared_;
};

template <class T>
void CallWorker::call(std::function<T(GCancellable*)> job, CallLimits limits, std::function<void(T)> done) {
  if (auto busy = busy_text()) return done(T(err(*busy)));
  // Filled by the worker, read on the main loop once the call has finished.
  auto box = std::make_shared<std::optional<T>>();
  // Main thread only: cleared by whichever comes first, the answer or the time-out.
  auto answer = std::make_shared<std::function<void(T)>>(std::move(done));
  const uint64_t id = add_pending([answer, box] {
    if (!*answer || !box->has_value()) return;
    auto d = std::move(*answer);
    *answer = nullptr;
    d(std::move(**box));
  });
  on_main_after(limits.answer, [answer, text = late_text(limits.answer)] {
    if (!*answer) return;
    auto d = std::move(*answer);
    *answer = nullptr;
    d(T(err(text)));
  });
  enqueue([job = std::move(job), box](GCancellable* cancellable) { *box = job(cancellable); }, finish(id), limits);
}

template <class T>
T CallWorker::call_and_wait(std::function<T(GCancellable*)> job, CallLimits limits) {
  if (auto busy = busy_text()) return T(err(*busy));
  struct Wait {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
  };
  auto wait = std::make_shared<Wait>();
  enqueue(
      [job = std::move(job), wait](GCancellable* cancellable) {
        T value = job(cancellable);
        const std::lock_guard lock(wait->mutex);
        wait->value = std::move(value);
        wait->ready.notify_all();
      },
      [] {}, limits);
  std::unique_lock lock(wait->mutex);
  if (!wait->ready.wait_for(lock, limits.answer, [&] { return wait->value.has_value(); })) {
    return T(err(late_text(limits.answer)));
  }
  return std::move(*wait->value);
}

}  // namespace tavimor
