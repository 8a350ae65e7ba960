#pragma once
// The bodies of the 16 page commands. Each module that owns a command fills
// its slot; an empty slot is a command that is not built (the dispatcher then
// treats its name as unknown).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/records.h"
#include "framework/app_handle.h"
#include "util/result.h"

namespace tavimor {

using OptText = std::optional<std::string>;

struct CommandBodies {
  std::function<Result<std::vector<Snap>>(AppHandle&, std::optional<int64_t> limit)> get_history;
  std::function<Status(AppHandle&, const std::string& path, const std::string& url, const OptText& delete_token)>
      set_remote_url;
  std::function<Status(AppHandle&, const std::string& path)> clear_remote_url;
  std::function<Status(AppHandle&)> start_selection;
  std::function<Status(AppHandle&)> cancel_selection;
  std::function<Status(AppHandle&)> start_gif_selection;
  std::function<Result<Snap>(AppHandle&, int32_t x, int32_t y, uint32_t w, uint32_t h, const OptText& save_dir)>
      finish_selection;
  std::function<Result<Snap>(AppHandle&, int32_t x, int32_t y, uint32_t w, uint32_t h, const OptText& save_dir)>
      finish_gif;
  std::function<Status(AppHandle&, const OptText& dir)> open_snaps_dir;
  std::function<Result<std::string>(AppHandle&)> get_snaps_dir;
  std::function<Status(AppHandle&, const std::string& path)> open_editor;
  std::function<Status(AppHandle&)> close_editor;
  std::function<Status(AppHandle&, const std::string& path, const std::string& data_url)> save_edited;
  std::function<Result<bool>(AppHandle&)> is_autostart;
  std::function<Status(AppHandle&, bool enable)> set_autostart;
  std::function<Status(AppHandle&, const std::string& preset)> set_hotkey_preset;
};

}  // namespace tavimor
