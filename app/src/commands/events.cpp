/*
 * Drops an event whose gate window is missing and otherwise hands it to the app.
 */
#include "commands/events.h"

namespace tavimor {

Status emit_if_window(AppHandle& app, std::string_view gate, std::string_view event, std::string payload_json) {
  if (!app.has_window(gate)) return {};
  return app.emit(event, std::move(payload_json));
}

}  // namespace tavimor
