#pragma once
// The records sent to the pages and their compact JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimor {

struct Snap {
  std::string path;
  std::string created_at;
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::string> remote_url;
  std::optional<std::string> delete_token;
  bool clipboard = true;
};

struct FrozenCapture {
  std::string data_url;
  uint32_t width = 0;
  uint32_t height = 0;
};

std::string serialize_snap(const Snap& snap);
std::string serialize_snap_list(const std::vector<Snap>& snaps);
std::string serialize_frozen_capture(const FrozenCapture& capture);
// {"path":...}: the payload of tavimor:edit and tavimor:edited.
std::string serialize_path_payload(std::string_view path);

}  // namespace tavimor
