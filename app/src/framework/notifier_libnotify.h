#pragma once
// Desktop notifications through the freedesktop notification service. The
// service is called on a worker thread of its own, one notification at a
// time: a missing or hung service never holds up the main loop.
#include "framework/app_handle.h"
#include "platform/call_worker.h"

namespace tavimor {

class LibnotifyNotifier : public Notifier {
 public:
  // A notification not shown by then is given up (and dropped if still queued).
  static constexpr CallLimits kLimits{std::chrono::seconds(5), std::chrono::seconds(5)};

  LibnotifyNotifier() = default;
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;
  Status notify(std::string_view title, std::string_view body) override;
  void notify_async(std::string_view title, std::string_view body, Done done) override;

 private:
  CallWorker worker_{"the notification service"};
};

}  // namespace tavimor
