#pragma once
#include "framework/app_builder.h"

namespace tavimor {

// The compiled configuration: identity and window table.
const AppConfig& app_config();

}  // namespace tavimor
