/*
 * Writes JSON text by appending to one string. Every key and string value goes through the same
 * escaping function, which first repairs invalid UTF-8 and then copies byte by byte. The object
 * writer starts with an open brace, adds pairs, and closes the object in finish(), which must be
 * the last call.
 */
#include "util/json_text.h"

#include "util/huge_pages.h"
#include "util/utf8.h"

namespace tavimor {

namespace {

constexpr size_t kLargeText = size_t{1} << 20;

}  // namespace

void json_append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // File names, folder names and file contents may be any bytes; JSON text
  // must be UTF-8, so what is not becomes U+FFFD.
  std::string repaired;
  if (!utf8_valid(text)) {
    repaired = utf8_repair(text);
    // The view now points into the local string, which is declared outside this block so that it
    // outlives the loop.
    text = repaired;
  }
  // A still's data URL is megabytes long: room for it is made once.
  if (text.size() >= kLargeText) reserve_huge(out, out.size() + text.size() + 2);
  out.push_back('"');
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test below 0x20 and be
    // escaped, breaking raw UTF-8.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  json_append_string(out, text);
  return out;
}

void JsonObjectWriter::key(std::string_view k) {
  // Before the first pair the text is just "{", so its size of 1 means no comma is due.
  if (out_.size() > 1) out_.push_back(',');
  json_append_string(out_, k);
  out_.push_back(':');
}

JsonObjectWriter& JsonObjectWriter::text(std::string_view k, std::string_view value) {
  key(k);
  json_append_string(out_, value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::opt_text(std::string_view k, const std::optional<std::string>& value) {
  key(k);
  if (value) {
    json_append_string(out_, *value);
  } else {
    out_ += "null";
  }
  return *this;
}

JsonObjectWriter& JsonObjectWriter::uint(std::string_view k, uint64_t value) {
  key(k);
  out_ += std::to_string(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::boolean(std::string_view k, bool value) {
  key(k);
  out_ += value ? "true" : "false";
  return *this;
}

std::string JsonObjectWriter::finish() {
  out_.push_back('}');
  // Moves the text out instead of copying it, which leaves the writer without a usable object.
  return std::move(out_);
}

}  // namespace tavimor
