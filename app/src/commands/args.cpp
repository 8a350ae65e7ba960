/*
 * Turns the JSON arguments of a page command into typed values. Each reader looks its key up
 * through `find`, checks the JSON kind and answers either the value or a refusal worded for the
 * page. Required readers refuse an absent key, while the `opt_` readers answer none for an absent
 * key or a JSON null. The reader keeps only a view of the command name and a reference to the
 * arguments, so both must outlive it.
 */
#include "commands/args.h"

#include <limits>

namespace tavimor {

namespace {

// How a found value is named in a refusal.
std::string describe(const nlohmann::json& v) {
  // Strings are dumped as JSON, with quotes and escapes, so text that looks like a number stays
  // recognisable: string "5" against integer `5`.
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "unknown value";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

}  // namespace

// The pointer leads into the caller's arguments; nothing is copied. A bytes payload has no keys,
// so each lookup in it finds nothing.
const nlohmann::json* ArgReader::find(std::string_view key) const {
  if (args_.bytes_payload || !args_.value.is_object()) return nullptr;
  const auto it = args_.value.find(key);
  return it == args_.value.end() ? nullptr : &*it;
}

Error ArgReader::refuse(std::string_view key, std::string_view detail) const {
  return err("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
             "`: " + std::string(detail));
}

Error ArgReader::missing(std::string_view key) const {
  // Both cases reach here as a null from `find`; the payload flag is looked at again to tell the
  // page which one it was.
  if (args_.bytes_payload) {
    return refuse(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  return refuse(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

template <class Int>
Result<Int> ArgReader::integer(std::string_view key, const nlohmann::json& v, std::string_view kind) const {
  // Tested before the signed case because `is_number_integer` is also true for unsigned values,
  // and reading one above the int64 range as signed would change it. Example: 3000000000 fits u32
  // but is refused as i32, whose maximum is 2147483647.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
    return refuse(key, "invalid value: " + describe(v) + ", expected " + std::string(kind));
  }
  if (v.is_number_integer()) {
    const auto s = v.get<int64_t>();
    // The `s < 0` test keeps a negative number from being cast to a huge unsigned one. For u32 the
    // minimum is 0, so -1 already fails the first comparison.
    if (s >= static_cast<int64_t>(std::numeric_limits<Int>::min()) &&
        (s < 0 || static_cast<uint64_t>(s) <= static_cast<uint64_t>(std::numeric_limits<Int>::max()))) {
      return static_cast<Int>(s);
    }
    return refuse(key, "invalid value: " + describe(v) + ", expected " + std::string(kind));
  }
  // Floats end here even when whole: 5.0 is an invalid type, not 5.
  return refuse(key, invalid_type(v, kind));
}

Result<int32_t> ArgReader::i32(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return missing(key);
  return integer<int32_t>(key, *v, "i32");
}

Result<uint32_t> ArgReader::u32(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return missing(key);
  return integer<uint32_t>(key, *v, "u32");
}

Result<std::optional<int64_t>> ArgReader::opt_i64(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::optional<int64_t>{};
  auto r = integer<int64_t>(key, *v, "i64");
  // The error already holds the full refusal text, so it is passed on without another `refuse`.
  if (!r) return Error{r.error()};
  return std::optional<int64_t>{*r};
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const auto* v = find(key);
  // Only absence counts as missing; a JSON null is found and refused below as an invalid type.
  if (!v) return missing(key);
  if (!v->is_string()) return refuse(key, invalid_type(*v, "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::opt_text(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return refuse(key, invalid_type(*v, "a string"));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return missing(key);
  if (!v->is_boolean()) return refuse(key, invalid_type(*v, "a boolean"));
  return v->get<bool>();
}

}  // namespace tavimor
