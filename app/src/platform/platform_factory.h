#pragma once
// Picks the operating-system services once, at start.
#include <memory>

#include "platform/services.h"

namespace tavimor {

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  virtual Services& services() = 0;
};

std::unique_ptr<PlatformServices> make_platform_services();

}  // namespace tavimor
