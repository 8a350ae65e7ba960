/*
 * Decides what a page's message may ask for and turns it into a typed request, without carrying it
 * out. bridge_sender_allowed judges the page's address, read_bridge_message parses the text, and
 * read_bridge_request matches the operation, checks facilities and grants where they apply, and
 * extracts the members. The result is either one bridge request with its values moved in or an
 * error text. FileCallSlots separately limits how many file calls run at once.
 */
#include "framework/bridge_requests.h"

#include "framework/page_policy.h"

namespace tavimor {

Status bridge_sender_allowed(const char* page_uri) {
  // A page without an address is refused like a foreign one; the null test must come first.
  if (page_uri == nullptr || !is_own_origin(page_uri)) return err("not allowed");
  return {};
}

Result<BridgeCall> read_bridge_message(std::optional<std::string_view> text) {
  if (!text) return err("malformed bridge message: not a text");
  return parse_bridge_call(*text);
}

namespace {

// An absent member becomes an empty object. A present one is passed on whatever its type, which
// option_flag and option_text tolerate by treating non-objects as having no options.
nlohmann::json options_of(const BridgeCall& call) { return call.body.value("options", nlohmann::json::object()); }

Result<BridgeRequest> read_dialog(const BridgeCall& call) {
  if (call.op == "dialog.open" || call.op == "dialog.save") {
    return BridgeRequest(bridge::FileDialog{options_of(call), call.op == "dialog.save"});
  }
  if (call.op == "dialog.message") {
    auto text = call_text(call, "text");
    if (!text) return err(text.error());
    return BridgeRequest(bridge::MessageDialog{std::move(*text), options_of(call)});
  }
  return err("not allowed: " + call.op);
}

// The caller lets through just two operations, so whatever is not openUrl is openPath. A new
// opener operation needs its own branch here.
Result<BridgeRequest> read_opener(const BridgeCall& call, const SnapGrants& snaps) {
  if (call.op == "opener.openUrl") {
    auto url = call_text(call, "url");
    if (!url) return err(url.error());
    if (!opener_url_allowed(*url)) return err("not allowed to open url " + *url);
    return BridgeRequest(bridge::OpenUrl{std::move(*url)});
  }
  auto path = call_text(call, "path");
  if (!path) return err(path.error());
  // Opening a path depends on the snap grants alone; the wider file scope used for reads and
  // listings plays no part.
  if (!snaps.contains(std::filesystem::path(*path))) return err("forbidden path: " + *path);
  return BridgeRequest(bridge::OpenPath{std::move(*path)});
}

Result<BridgeRequest> read_secret(const BridgeCall& call) {
  auto name = call_text(call, "name");
  if (!name) return err(name.error());
  // The name is checked before the operation is looked at, so get, set and delete share the same
  // list of permitted names.
  if (!secret_name_allowed(*name)) return err("unknown secret " + *name);
  if (call.op == "secrets.get") return BridgeRequest(bridge::SecretGet{std::move(*name)});
  if (call.op == "secrets.delete") return BridgeRequest(bridge::SecretDelete{std::move(*name)});
  auto value = call_text(call, "value");
  if (!value) return err(value.error());
  return BridgeRequest(bridge::SecretSet{std::move(*name), std::move(*value)});
}

}  // namespace

Result<BridgeRequest> read_bridge_request(const BridgeCall& call, const PageFacilities& allowed,
                                          const SnapGrants& snaps) {
  const std::string& op = call.op;
  if (op == "invoke") {
    auto cmd = call_text(call, "cmd");
    if (!cmd) return err(cmd.error());
    const auto it = call.body.find("args");
    // A command sent without `args` gets an empty object.
    return BridgeRequest(bridge::Invoke{std::move(*cmd), it != call.body.end() ? *it : nlohmann::json::object()});
  }
  if (op == "listen" || op == "unlisten") {
    auto event = call_text(call, "event");
    if (!event) return err(event.error());
    return BridgeRequest(bridge::Listen{std::move(*event), op == "listen"});
  }
  if (op == "emit") {
    auto event = call_text(call, "event");
    if (!event) return err(event.error());
    auto payload = call_text(call, "payload");
    // The payload is optional: if it is missing or not a text, the event goes out with the JSON
    // text null. A missing event name is an error.
    return BridgeRequest(bridge::PageEvent{std::move(*event), payload ? std::move(*payload) : std::string("null")});
  }
  // When a facility is switched off, the condition fails and the call falls through to the final
  // refusal, so the page gets the same answer as for an unknown operation.
  if (op.starts_with("dialog.") && allowed.dialogs) return read_dialog(call);
  if (op.starts_with("fs.") && allowed.file_access) {
    auto path = call_text(call, "path");
    if (!path) return err(path.error());
    // The name after "fs." is not checked here; run_file_call refuses those it does not know.
    // `recursive` sits in the message itself, not in an options object.
    return BridgeRequest(bridge::File{FileCall{op, std::move(*path), option_flag(call.body, "recursive")}});
  }
  if ((op == "opener.openUrl" || op == "opener.openPath") && allowed.opener) return read_opener(call, snaps);
  if (op == "notification.send" && allowed.notifications) {
    auto title = call_text(call, "title");
    auto body = call_text(call, "body");
    // If both texts are missing, the error names the title.
    if (!title || !body) return err(title ? body.error() : title.error());
    return BridgeRequest(bridge::Notify{std::move(*title), std::move(*body)});
  }
  if (op == "secrets.get" || op == "secrets.set" || op == "secrets.delete") return read_secret(call);
  return err("not allowed: " + op);
}

// For "fs.readDir" and "disk gone" this gives "fs.readDir failed: disk gone"; with an empty reason
// the colon is left out too.
std::string call_failure_text(std::string_view op, std::string_view what) {
  std::string text(op);
  text += " failed";
  if (!what.empty()) {
    text += ": ";
    text += what;
  }
  return text;
}

Status FileCallSlots::take(std::string_view op) {
  // Tested before counting, so a refused call takes up no slot. With a limit of 4, the fourth call
  // is accepted and a fifth is refused while four are running.
  if (running_ >= most_) return err("too many file calls at once: " + std::string(op));
  ++running_;
  return {};
}

}  // namespace tavimor
