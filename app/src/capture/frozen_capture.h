#pragma once
// The still of the first monitor that the selector shows while the user drags.
#include "commands/records.h"
#include "platform/screen.h"
#include "util/result.h"

namespace tavimor {

// Captures the first listed monitor and answers it as a PNG data URL.
Result<FrozenCapture> capture_frozen(Screen& screen);

}  // namespace tavimor
