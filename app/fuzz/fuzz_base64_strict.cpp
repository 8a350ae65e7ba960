// The strict base64 decoder: whatever it accepts, encoding the bytes again
// gives back exactly the text; whatever it refuses, it says why.
#include "fuzz_check.h"
#include "util/base64.h"
#include "util/base64_strict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  const auto decoded = tavimor::base64_decode_strict(in);
  if (decoded) {
    FUZZ_CHECK(tavimor::base64_encode(*decoded) == in);
  } else {
    FUZZ_CHECK(!decoded.error().empty());
  }
  // And every byte string survives the round trip.
  const auto back = tavimor::base64_decode_strict(tavimor::base64_encode({data, size}));
  FUZZ_CHECK(back.ok() && back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
