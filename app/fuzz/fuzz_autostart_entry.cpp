// The autostart entry reader: any text of an entry file is answered, and an
// entry the program writes itself always reads as switched on.
#include <filesystem>

#include "framework/autostart_xdg.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  (void)tavimor::entry_enabled(in);
  // The input as the program's path: whatever its bytes, its own entry is on.
  const std::string program = "/" + std::string(in.substr(0, std::min<size_t>(in.size(), 200)));
  if (program.find('\0') == std::string::npos) {
    FUZZ_CHECK(tavimor::entry_enabled(tavimor::entry_text(std::filesystem::path(program))));
  }
  return 0;
}
