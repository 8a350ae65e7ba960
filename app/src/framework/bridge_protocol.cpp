/*
 * Converts between the texts exchanged with a page and the values the back end uses. Incoming text
 * passes parse_bridge_call, which checks size and nesting before parsing, and the small readers
 * then fetch members of the result by type. Outgoing replies get a one-character mark, and events
 * become a script that calls the page's bridge. The functions share no state, so apart from
 * parsing before reading members they can be called in any order.
 */
#include "framework/bridge_protocol.h"

#include "util/huge_pages.h"
#include "util/utf8.h"

namespace tavimor {

// A single loop without recursion, so deep input cannot exhaust the stack here. For [{"a":"]"}]
// the depth goes 1, 2, the bracket in the string is skipped, and the answer is 2. It only counts;
// whether brackets match is left to the parser.
int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return limit + 1;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only above zero, so stray closing brackets cannot push the count negative and hide
      // later nesting.
      --depth;
    }
  }
  return deepest;
}

Result<BridgeCall> parse_bridge_call(std::string_view text) {
  // Both bounds come before the parse: a deeply nested value overflows the
  // stack of every recursive copy or print of it, and a huge one is held
  // several times over while it is parsed.
  if (text.size() > kMaxBridgeMessageBytes) {
    return err("malformed bridge message: " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(kMaxBridgeMessageBytes) + " a message may have");
  }
  if (json_nesting_depth(text, kMaxBridgeJsonDepth) > kMaxBridgeJsonDepth) {
    return err("malformed bridge message: nested more than " + std::to_string(kMaxBridgeJsonDepth) + " levels deep");
  }
  nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  if (body.is_discarded()) return err("malformed bridge message: not JSON text");
  if (!body.is_object()) return err("malformed bridge message: not an object");
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return err("malformed bridge message: no text `op`");
  BridgeCall call;
  // Copied out before `body` is moved, since `op` points into it.
  call.op = op->get<std::string>();
  call.body = std::move(body);
  return call;
}

Result<std::string> call_text(const BridgeCall& call, std::string_view key) {
  const auto it = call.body.find(key);
  if (it == call.body.end() || !it->is_string()) return err("missing text `" + std::string(key) + "`");
  return it->get<std::string>();
}

// Strict about the type: the text "true" or the number 1 counts as false.
bool option_flag(const nlohmann::json& options, std::string_view key) {
  if (!options.is_object()) return false;
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

std::string option_text(const nlohmann::json& options, std::string_view key) {
  if (!options.is_object()) return {};
  const auto it = options.find(key);
  return (it != options.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

namespace {

std::string marked(char mark, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  out.push_back(mark);
  out.append(text);
  return out;
}

// Appends `text` as a double-quoted JavaScript string literal. Long runs that
// need no escape are copied whole: an event can carry megabytes.
void append_js_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Both separators are three bytes in UTF-8, E2 80 A8 and E2 80 A9. The mask drops the last
    // bit, so one comparison matches either.
    const bool separator = c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
    if (c >= 0x20 && c != '"' && c != '\\' && !separator) continue;
    // Flushes the unescaped stretch from `run` up to this byte; afterwards `run` restarts just
    // behind whatever was escaped.
    out.append(text.substr(run, i - run));
    if (separator) {
      // U+2028 and U+2029 ended a literal in older engines.
      out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      // Together with the loop's own step this passes all three bytes.
      i += 2;
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    run = i + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace

std::string bridge_value(std::string_view json_text) { return marked('1', json_text); }

std::string bridge_error(std::string_view op, std::string_view text) {
  if (text.empty()) return marked('0', "`" + utf8_repair(op) + "` failed");
  return marked('0', utf8_valid(text) ? std::string(text) : utf8_repair(text));
}

std::string dialog_text(std::string_view text, size_t max_chars, size_t max_lines) {
  const std::string valid = utf8_valid(text) ? std::string(text) : utf8_repair(text);
  size_t chars = 0;
  size_t lines = 1;
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    // Continuation bytes are not counted, so limits are in code points and a cut cannot split one.
    if ((c & 0xC0) == 0x80) continue;  // inside a character
    // The limit is tested before counting, so a text of exactly `max_chars` stays whole. With a
    // limit of 3, "abc" is unchanged and "abcd" becomes "abc…"; the mark comes on top of the
    // limit.
    if (chars == max_chars || (c == '\n' && lines == max_lines)) return valid.substr(0, i) + "\xE2\x80\xA6";  // …
    ++chars;
    if (c == '\n') ++lines;
  }
  return valid;
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  std::string script;
  // The 64 covers the fixed script text and quotes. Escapes can add more, in which case the string
  // grows as usual.
  reserve_huge(script, payload_json.size() + event.size() + 64);
  script.append("window.__TAVIMOR__.__deliver(");
  append_js_string(script, event);
  script.push_back(',');
  append_js_string(script, payload_json);
  script.append(");");
  return script;
}

}  // namespace tavimor
