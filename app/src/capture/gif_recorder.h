#pragma once
// Recording a region as an animated GIF.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/records.h"
#include "framework/app_handle.h"
#include "util/result.h"

namespace tavimor {

Result<Snap> finish_gif(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h,
                        const std::optional<std::string>& save_dir);

}  // namespace tavimor
