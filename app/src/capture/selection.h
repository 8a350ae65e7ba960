#pragma once
// Starting, cancelling and finishing a selection on the frozen still.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/records.h"
#include "framework/app_handle.h"
#include "util/result.h"

namespace tavimor {

Status start_selection(AppHandle& app);
Status start_gif_selection(AppHandle& app);
// Hides the selector if it exists; never fails.
Status cancel_selection(AppHandle& app);
// How both finishing commands begin: the selector is hidden, 200 ms pass
// for it to leave the screen, and the monitor that holds the region's centre
// is picked ("no monitors found" when none is listed).
Result<Monitor> hide_selector_and_pick_monitor(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h);
Result<Snap> finish_selection(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h,
                              const std::optional<std::string>& save_dir);

}  // namespace tavimor
