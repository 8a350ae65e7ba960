/*
 * Uses the error_code overload, so a file-system failure becomes a Status, not an exception.
 */
#include "util/make_folder.h"

#include <system_error>

#include "util/sys_error.h"

namespace tavimor {

Status make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return err(sys_error_text(ec.value()));
  return {};
}

}  // namespace tavimor
