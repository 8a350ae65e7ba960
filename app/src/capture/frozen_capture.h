#pragma once
// The still of the first monitor that the selector shows while the user drags.
#include "commands/records.h"
#include "platform/screen.h"
#include "util/result.h"

namespace tavimor {

// Captures the first listed monitor and answers it as a PNG data URL. With
// `keep`, the captured image is also moved there (else it goes back to the
// screen for reuse); it is left empty when the capture fails.
Result<FrozenCapture> capture_frozen(Screen& screen, RgbaImage* keep = nullptr);

}  // namespace tavimor
