#pragma once
// Desktop notifications through the freedesktop notification service.
#include "framework/app_handle.h"

namespace tavimor {

class LibnotifyNotifier : public Notifier {
 public:
  LibnotifyNotifier();
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;
  Status notify(std::string_view title, std::string_view body) override;
};

}  // namespace tavimor
