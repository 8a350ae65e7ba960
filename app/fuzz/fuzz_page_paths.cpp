// Request paths on the program's origin: a page name is always one of the
// files, a snap path is absolute and NUL-free, and a NUL is always caught.
#include <algorithm>
#include <array>

#include "framework/page_paths.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 7> kFiles{"index.html", "main.js",     "styles.css", "overlay.html",
                                                          "overlay.js", "editor.html", "editor.js"};
  const std::string_view in = fuzz_text(data, size);
  const std::string page = tavimor::resolve_page(in, kFiles);
  FUZZ_CHECK(std::find(kFiles.begin(), kFiles.end(), page) != kFiles.end());
  const std::string decoded = tavimor::percent_decode(in);
  FUZZ_CHECK(tavimor::request_has_nul(in) == (decoded.find('\0') != std::string::npos));
  if (const auto snap = tavimor::snap_request_path(in)) {
    FUZZ_CHECK(!snap->empty() && snap->front() == '/');
    FUZZ_CHECK(snap->find('\0') == std::string::npos);
  }
  FUZZ_CHECK(tavimor::percent_decode(tavimor::percent_encode(in)) == in);
  FUZZ_CHECK(!tavimor::content_type_for(in).empty());
  return 0;
}
