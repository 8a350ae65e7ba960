#pragma once
// A page's bridge message read into the request it makes, with every refusal
// that needs nothing but the message, the page's facilities and the granted
// snap files. What is left (running a command, showing a dialog, reading a
// file, asking the keyring) is the bridge handler's.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "framework/app_builder.h"
#include "framework/bridge_files.h"
#include "framework/bridge_protocol.h"
#include "framework/file_grants.h"
#include "util/result.h"

namespace tavimor {

// Only the program's own pages reach the back end: refused with "not allowed"
// unless `page_uri` (null when the view has no address) is on its origin.
Status bridge_sender_allowed(const char* page_uri);

// A message's text (none when the page sent something other than a text):
// refused with "malformed bridge message: not a text", then as
// parse_bridge_call() refuses.
Result<BridgeCall> read_bridge_message(std::optional<std::string_view> text);

namespace bridge {
struct Invoke {
  std::string cmd;
  nlohmann::json args;  // {} when the message has none
};
struct Listen {
  std::string event;
  bool listen = true;  // false: unlisten
};
// An event a page sends to the pages: delivered as it is, granting nothing.
struct PageEvent {
  std::string event;
  std::string payload_json;  // "null" when the message has no text payload
};
struct FileDialog {
  nlohmann::json options;
  bool save = false;
};
struct MessageDialog {
  std::string text;
  nlohmann::json options;
};
struct File {
  FileCall call;
};
struct OpenUrl {
  std::string url;  // one the opener may open
};
struct OpenPath {
  std::string path;  // a granted snap file
};
struct Notify {
  std::string title;
  std::string body;
};
struct SecretGet {
  std::string name;  // one of the pages' secret names
};
struct SecretSet {
  std::string name;
  std::string value;
};
struct SecretDelete {
  std::string name;
};
}  // namespace bridge

using BridgeRequest =
    std::variant<bridge::Invoke, bridge::Listen, bridge::PageEvent, bridge::FileDialog, bridge::MessageDialog,
                 bridge::File, bridge::OpenUrl, bridge::OpenPath, bridge::Notify, bridge::SecretGet,
                 bridge::SecretSet, bridge::SecretDelete>;

// The request, or its refusal: "not allowed: <op>" for an unknown call or one
// of a facility the program did not turn on, "missing text `<key>`" for a
// member it needs, "not allowed to open url <url>", "forbidden path: <path>"
// for a file not granted to the opener, "unknown secret <name>".
Result<BridgeRequest> read_bridge_request(const BridgeCall& call, const PageFacilities& allowed,
                                          const SnapGrants& snaps);

// The rejection of a call whose handling threw: "<op> failed: <what>", or
// "<op> failed" when there is nothing to say.
std::string call_failure_text(std::string_view op, std::string_view what);

// File calls in flight at once; more are refused rather than queued without end.
class FileCallSlots {
 public:
  explicit FileCallSlots(int most) : most_(most) {}
  // Takes a slot, or refuses with "too many file calls at once: <op>".
  Status take(std::string_view op);
  void give_back() { --running_; }

 private:
  int most_;
  int running_ = 0;
};

}  // namespace tavimor
