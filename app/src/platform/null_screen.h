#pragma once
// A screen that cannot be captured, for systems without a capture back end.
#include "platform/screen.h"

namespace tavimor {

class NullScreen : public Screen {
 public:
  Result<std::vector<Monitor>> monitors() override { return err("screen capture not available"); }
  Result<RgbaImage> capture(const Monitor&) override { return err("screen capture not available"); }
};

}  // namespace tavimor
