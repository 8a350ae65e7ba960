// The bridge's entry: a page's message text through the parser and, for
// "invoke", through the command dispatcher with bodies that hand back what
// they were given. Every reply is valid JSON and every refusal has a text.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "fakes/fake_app.h"
#include "framework/bridge_protocol.h"
#include "fuzz_check.h"
#include "util/utf8.h"

namespace {

using namespace tavimor;

// `extra` lands in remote_url, which lets text from the message travel back through the
// serializer.
Snap snap_of(const std::string& path, uint32_t w, uint32_t h, const OptText& extra) {
  Snap s;
  s.path = path;
  s.created_at = "2025-03-14T09:26:53.123+01:00";
  s.width = w;
  s.height = h;
  s.remote_url = extra;
  return s;
}

// Bodies keep no state and return page-supplied text either in a snap or as an error, so arbitrary
// strings reach both the success and the refusal path of the dispatcher.
CommandBodies echo_bodies() {
  CommandBodies b;
  b.get_history = [](AppHandle&, std::optional<int64_t> limit) -> Result<std::vector<Snap>> {
    if (limit && *limit < 0) return err("");  // an empty failure text must still reach the page as a text
    return std::vector<Snap>{snap_of("/p/a.png", 1, 2, std::nullopt)};
  };
  b.set_remote_url = [](AppHandle&, const std::string&, const std::string&, const OptText&) -> Status { return {}; };
  b.clear_remote_url = [](AppHandle&, const std::string& path) -> Status { return err("no snap " + path); };
  b.start_selection = [](AppHandle&) -> Status { return {}; };
  b.cancel_selection = [](AppHandle&) -> Status { return {}; };
  b.start_gif_selection = [](AppHandle&) -> Status { return {}; };
  // `dir` is used twice: as path, where a missing one becomes "/p", and as link, where it stays
  // absent.
  b.finish_selection = [](AppHandle&, int32_t, int32_t, uint32_t w, uint32_t h, const OptText& dir) -> Result<Snap> {
    return snap_of(dir.value_or("/p"), w, h, dir);
  };
  b.finish_gif = b.finish_selection;
  b.open_snaps_dir = [](AppHandle&, const OptText&) -> Status { return {}; };
  // The lone byte E9 at the end is not valid UTF-8, yet the reply must still parse as JSON.
  b.get_snaps_dir = [](AppHandle&) -> Result<std::string> { return std::string("/p/caf\xE9"); };
  b.open_editor = [](AppHandle&, const std::string& path) -> Status { return err(path); };
  b.close_editor = [](AppHandle&) -> Status { return {}; };
  b.save_edited = [](AppHandle&, const std::string&, const std::string&) -> Status { return {}; };
  b.is_autostart = [](AppHandle&) -> Result<bool> { return true; };
  b.set_autostart = [](AppHandle&, bool) -> Status { return {}; };
  b.set_hotkey_preset = [](AppHandle&, const std::string& preset) -> Status { return err(preset); };
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bodies and app are built once and shared by all inputs of the process.
  static const CommandBodies bodies = echo_bodies();
  static fakes::FakeApp app;
  const std::string_view in = fuzz_text(data, size);
  const auto call = parse_bridge_call(in);
  if (!call) {
    FUZZ_CHECK(call.error().starts_with("malformed bridge message: "));
    return 0;
  }
  // An accepted message must also be within the nesting limit, so the parser may not let deeper
  // text through.
  FUZZ_CHECK(json_nesting_depth(in, kMaxBridgeJsonDepth) <= kMaxBridgeJsonDepth);
  // nlohmann's value() throws unless the body is an object, so this relies on the parser accepting
  // nothing else. The options themselves may be of any JSON type.
  const auto options = call->body.value("options", nlohmann::json::object());
  (void)option_flag(options, "multiple");
  // Shortening a title to its character limit and one line must not leave a broken UTF-8 sequence.
  // This runs before the "invoke" test, so it covers messages with any op.
  FUZZ_CHECK(utf8_valid(dialog_text(option_text(options, "title"), kMaxDialogTitleChars, 1)));
  if (auto text = call_text(*call, "text")) {
    FUZZ_CHECK(utf8_valid(dialog_text(*text, kMaxDialogTextChars, kMaxDialogTextLines)));
  }
  if (call->op != "invoke") return 0;
  const auto cmd = call_text(*call, "cmd");
  if (!cmd) return 0;
  const auto it = call->body.find("args");
  // Missing args count as an empty object; the false marks the arguments as not being a bytes
  // payload.
  const CommandArgs args{it != call->body.end() ? *it : nlohmann::json::object(), false};
  const auto reply = dispatch_command(bodies, app, *cmd, args);
  if (!reply) return 0;
  if (reply->ok) {
    FUZZ_CHECK(!nlohmann::json::parse(reply->text, nullptr, false).is_discarded());
    // The first character tells the outcome: '1' for a value, '0' for a refusal.
    FUZZ_CHECK(bridge_value(reply->text).front() == '1');
  } else {
    const std::string rejection = bridge_error(call->op, reply->text);
    // More than one character means a text follows the '0'. For get_history with limit -1 the body
    // fails with "", and the rejection must still carry some text.
    FUZZ_CHECK(rejection.size() > 1 && rejection.front() == '0' && utf8_valid(rejection));
  }
  return 0;
}
