/*
 * Runs queued calls one after another on a detached thread and brings their completions back to
 * the main loop. A call is queued with a cancellable and a deadline; the thread runs it, then its
 * finished function, which posts the pending callback by id. The queue and the running call's
 * state are guarded by the mutex, while the pending map is touched on the main thread alone and
 * needs no lock.
 */
#include "platform/call_worker.h"

#include <deque>
#include <map>
#include <thread>

namespace tavimor {

namespace {

using Clock = std::chrono::steady_clock;

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Held by shared pointer from the worker object, its thread and posted completions, so it stays
// valid for whichever of them ends last.
struct CallWorker::Shared {
  struct Task {
    std::function<void(GCancellable*)> run;
    std::function<void()> finished;
    GCancellable* cancellable = nullptr;  // owned
    Clock::time_point answer_due;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::deque<Task> queue;
  bool stopping = false;
  bool thread_ended = false;
  // The call on the worker now: when its answer was due, and its cancellable.
  std::optional<Clock::time_point> running_due;
  GCancellable* running = nullptr;

  // Main thread only.
  uint64_t next_id = 1;
  std::map<uint64_t, std::function<void()>> pending;

  void loop() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) break;
      Task task = std::move(queue.front());
      queue.pop_front();
      running_due = task.answer_due;
      running = task.cancellable;
      // Unlocked while the call runs, so that others can queue work, ask whether it is overdue or
      // cancel it.
      lock.unlock();
      if (!g_cancellable_is_cancelled(task.cancellable)) task.run(task.cancellable);
      task.finished();
      lock.lock();
      running_due.reset();
      running = nullptr;
      // Released only after running is cleared under the lock, so the destructor never cancels a
      // freed object.
      g_object_unref(task.cancellable);
    }
    // Calls that never started are dropped without running their finished functions.
    for (Task& task : queue) g_object_unref(task.cancellable);
    queue.clear();
    thread_ended = true;
    ended.notify_all();
  }
};

CallWorker::CallWorker(std::string service) : service_(std::move(service)), shared_(std::make_shared<Shared>()) {
  std::thread([shared = shared_] { shared->loop(); }).detach();
}

CallWorker::~CallWorker() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  if (shared_->running != nullptr) g_cancellable_cancel(shared_->running);
  shared_->wake.notify_all();
  // A call that does not give up when cancelled keeps its thread; the
  // thread holds only the shared state and ends with the process.
  shared_->ended.wait_for(lock, std::chrono::milliseconds(500), [&] { return shared_->thread_ended; });
  lock.unlock();
  // Completions already posted then find no entry for their id and do nothing.
  shared_->pending.clear();
}

std::optional<std::string> CallWorker::busy_text() const {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->running_due && Clock::now() > *shared_->running_due) {
    return service_ + " has not answered an earlier request yet";
  }
  return std::nullopt;
}

std::string CallWorker::late_text(std::chrono::milliseconds limit) const {
  // Rounded to the nearest tenth: 2500 ms gives 25 and reads 2.5, while 1960 ms gives 20 and reads
  // 2.
  const auto tenths = (limit.count() + 50) / 100;
  std::string secs = std::to_string(tenths / 10);
  if (tenths % 10 != 0) secs += "." + std::to_string(tenths % 10);
  return service_ + " did not answer within " + secs + " s";
}

void CallWorker::enqueue(std::function<void(GCancellable*)> run, std::function<void()> finished, CallLimits limits) {
  GCancellable* cancellable = g_cancellable_new();
  // One reference belongs to the queued task, the other to the timer, which may fire long after
  // the call has ended.
  g_object_ref(cancellable);
  on_main_after(std::max(limits.cancel, limits.answer), [cancellable] {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  });
  const std::lock_guard lock(shared_->mutex);
  // The deadline counts from queueing, so time spent waiting behind other calls uses it up too.
  shared_->queue.push_back({std::move(run), std::move(finished), cancellable, Clock::now() + limits.answer});
  shared_->wake.notify_one();
}

uint64_t CallWorker::add_pending(std::function<void()> on_finished) {
  const uint64_t id = shared_->next_id++;
  shared_->pending.emplace(id, std::move(on_finished));
  return id;
}

std::function<void()> CallWorker::finish(uint64_t id) const {
  return [shared = shared_, id] {
    on_main_after(std::chrono::milliseconds(0), [shared, id] {
      const auto it = shared->pending.find(id);
      if (it == shared->pending.end()) return;
      auto fn = std::move(it->second);
      // Erased before it runs, so the callback may add new entries or clear the map.
      shared->pending.erase(it);
      fn();
    });
  };
}

void CallWorker::on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* data = new std::function<void()>(std::move(fn));
  // Even without a delay the function runs from the main loop, never inside this call. GLib frees
  // it through drop_function when the source is destroyed.
  if (delay.count() <= 0) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, data, drop_function);
  } else {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once, data, drop_function);
  }
}

}  // namespace tavimor
