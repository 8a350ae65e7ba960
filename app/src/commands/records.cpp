/*
 * Builds the JSON text of the records with JsonObjectWriter; the key names are written here by
 * hand, so renaming a struct field does not change what the pages receive.
 */
#include "commands/records.h"

#include "util/json_text.h"

namespace tavimor {

std::string serialize_snap(const Snap& s) {
  return JsonObjectWriter{}
      .text("path", s.path)
      .text("created_at", s.created_at)
      .uint("width", s.width)
      .uint("height", s.height)
      .opt_text("remote_url", s.remote_url)
      .opt_text("delete_token", s.delete_token)
      .boolean("clipboard", s.clipboard)
      .finish();
}

std::string serialize_snap_list(const std::vector<Snap>& snaps) {
  std::string out = "[";
  for (size_t i = 0; i < snaps.size(); ++i) {
    // The comma goes before every item but the first, so no snaps give [] and two give [a,b].
    if (i) out.push_back(',');
    out += serialize_snap(snaps[i]);
  }
  out.push_back(']');
  return out;
}

std::string serialize_frozen_capture(const FrozenCapture& c) {
  return JsonObjectWriter{}.text("data_url", c.data_url).uint("width", c.width).uint("height", c.height).finish();
}

std::string serialize_path_payload(std::string_view path) { return JsonObjectWriter{}.text("path", path).finish(); }

}  // namespace tavimor
