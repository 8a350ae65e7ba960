#pragma once
// The still of the first monitor that the selector shows while the user drags.
#include "commands/records.h"
#include "platform/screen.h"
#include "util/result.h"

namespace tavimor {

// Captures the first listed monitor.
Result<RgbaImage> capture_first_monitor(Screen& screen);

// The still as the selector is sent it: a PNG data URL with the image's size.
Result<FrozenCapture> frozen_capture_of(const RgbaImage& image);

// Both steps: the first monitor's still as a PNG data URL.
Result<FrozenCapture> capture_frozen(Screen& screen);

}  // namespace tavimor
