// UTF-8 repair: the result is valid, repairing it again changes nothing, and
// valid input comes back unchanged.
#include "fuzz_check.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  const std::string out = tavimor::utf8_repair(in);
  FUZZ_CHECK(tavimor::utf8_valid(out));
  FUZZ_CHECK(tavimor::utf8_repair(out) == out);
  FUZZ_CHECK(tavimor::utf8_valid(in) == (out == in));
  // At most one U+FFFD (three bytes) for each byte of input.
  FUZZ_CHECK(out.size() <= 3 * in.size());
  return 0;
}
