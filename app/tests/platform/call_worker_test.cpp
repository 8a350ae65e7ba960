/*
 * Exercises CallWorker, which runs blocking calls one at a time off the main thread and hands
 * their answers back through the default GLib main context, or gives up at a time limit. The tests
 * give call() a job, a pair of limits and an answer callback, then iterate the main context until
 * the answers are in; call_and_wait() returns the answer directly instead. Gate supplies jobs that
 * hang, so that a call can be past its answer limit while it still occupies the worker.
 */
#include "platform/call_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavimor {
namespace {

using namespace std::chrono_literals;
using Text = Result<std::string>;

// Runs the default main context until `done` holds or 5 s have passed.
template <class Pred>
bool run_main_until(Pred done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // FALSE keeps the iteration from blocking, so the deadline is still checked while no source is
    // ready.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  // Asked once more, so a condition that came true in the last iteration counts even if the
  // deadline has passed.
  return done();
}

// A job that blocks until released or cancelled.
struct Gate {
  // Atomic because the test thread and the worker's thread both use these flags.
  std::atomic<bool> open{false};
  std::atomic<bool> started{false};
  Text wait(GCancellable* cancellable) {
    started = true;
    while (!open && !g_cancellable_is_cancelled(cancellable)) std::this_thread::sleep_for(1ms);
    // Cancellation wins: a gate that is both open and cancelled answers "cancelled".
    return g_cancellable_is_cancelled(cancellable) ? Text(err("cancelled")) : Text(std::string("opened"));
  }
};

// The first limit is when the caller gets an answer, the second when the job is cancelled. A hung
// job is thus reported after 0.1 s but may hold the worker for up to 5 s.
constexpr CallLimits kShort{100ms, 5000ms};

TEST(CallWorker, AnswersOnTheMainLoopFromAnotherThreadOneCallAtATime) {
  CallWorker worker("the service");
  const auto main_thread = std::this_thread::get_id();
  std::atomic<int> running{0}, most{0};
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) {
    worker.call<Text>(
        [&, i](GCancellable*) {
          // Any overlap of two jobs would lift the peak above 1; the sleep gives an overlap time
          // to show.
          most = std::max(most.load(), ++running);
          std::this_thread::sleep_for(5ms);
          --running;
          EXPECT_NE(std::this_thread::get_id(), main_thread);
          return Text("call " + std::to_string(i));
        },
        {2000ms, 5000ms},
        [&](Text t) {
          EXPECT_EQ(std::this_thread::get_id(), main_thread);
          answers.push_back(t ? *t : t.error());
        });
  }
  EXPECT_TRUE(answers.empty()) << "answers come on the main loop, not inside the call";
  ASSERT_TRUE(run_main_until([&] { return answers.size() == 4; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"call 0", "call 1", "call 2", "call 3"}));
  EXPECT_EQ(most.load(), 1);
}

TEST(CallWorker, AHungCallIsAnsweredAtItsLimitAndLaterCallsAreRefusedUntilItEnds) {
  CallWorker worker("the service");
  Gate gate;
  std::vector<std::string> first;
  const auto t0 = std::chrono::steady_clock::now();
  worker.call<Text>([&](GCancellable* c) { return gate.wait(c); }, kShort,
                    [&](Text t) { first.push_back(t ? *t : t.error()); });
  // The answer alone is not enough: the next steps need the job to be really occupying the worker.
  ASSERT_TRUE(run_main_until([&] { return !first.empty() && gate.started; }));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_EQ(first, std::vector<std::string>{"the service did not answer within 0.1 s"});
  std::this_thread::sleep_for(20ms);  // safely past its limit on the worker's clock too

  // Past its limit and still running: the service is taken as not answering.
  std::optional<Text> second;
  // A refusal calls back inside call() itself, unlike a job's answer, so the main context need not
  // run here.
  worker.call<Text>([](GCancellable*) { return Text(std::string("ran")); }, kShort, [&](Text t) { second = t; });
  ASSERT_TRUE(second.has_value()) << "refused at once";
  EXPECT_EQ(second->error(), "the service has not answered an earlier request yet");
  EXPECT_EQ(worker.call_and_wait<Text>([](GCancellable*) { return Text(std::string("ran")); }, kShort).error(),
            "the service has not answered an earlier request yet");

  // Once it ends, its late answer is dropped and the service is asked again.
  gate.open = true;
  std::optional<Text> third;
  ASSERT_TRUE(run_main_until([&] {
    // The worker may still refuse for a moment after the gate opens, so each pass asks again and
    // the callback ignores errors.
    if (!third) worker.call<Text>([](GCancellable*) { return Text(std::string("ran")); }, kShort, [&](Text t) {
      if (t) third = t;
    });
    return third.has_value();
  }));
  EXPECT_EQ(**third, "ran");
  // The gate's late "opened" must not add a second entry.
  EXPECT_EQ(first.size(), 1u) << "one answer per call";
}

TEST(CallWorker, CallsAreCancelledAtTheirCancelLimitAndNeverStartAfterIt) {
  CallWorker worker("the service");
  Gate gate;
  std::atomic<bool> second_ran{false};
  std::vector<std::string> answers;
  // Answered at 50 ms but cancelled only at 200 ms, so this job holds the worker beyond the next
  // call's cancel limit of 100 ms.
  worker.call<Text>([&](GCancellable* c) { return gate.wait(c); }, {50ms, 200ms}, [&](Text t) {
    answers.push_back(t ? *t : t.error());
  });
  worker.call<Text>(
      [&](GCancellable*) {
        second_ran = true;
        return Text(std::string("second"));
      },
      {50ms, 100ms}, [&](Text t) { answers.push_back(t ? *t : t.error()); });
  ASSERT_TRUE(run_main_until([&] { return answers.size() == 2; }));
  // The 50 ms limit reads as 0.1 s because the message shows one decimal.
  EXPECT_EQ(answers, (std::vector<std::string>{"the service did not answer within 0.1 s",
                                               "the service did not answer within 0.1 s"}));
  // The first gives up when cancelled; the second's time has passed by then.
  ASSERT_TRUE(run_main_until([&] {
    // Succeeds only when the worker is free again, by which time the second job has been run or
    // passed over.
    return worker.call_and_wait<Text>([](GCancellable*) { return Text(std::string("free")); }, kShort).ok();
  }));
  EXPECT_FALSE(second_ran);
}

TEST(CallWorker, WaitingCallsAnswerOrGiveUpAtTheirLimit) {
  CallWorker worker("the keyring");
  EXPECT_EQ(*worker.call_and_wait<Text>([](GCancellable*) { return Text(std::string("value")); }, kShort), "value");
  Gate gate;
  const auto t0 = std::chrono::steady_clock::now();
  const Text late = worker.call_and_wait<Text>([&](GCancellable* c) { return gate.wait(c); }, {300ms, 5000ms});
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
  EXPECT_EQ(late.error(), "the keyring did not answer within 0.3 s");
  gate.open = true;
}

}  // namespace
}  // namespace tavimor
