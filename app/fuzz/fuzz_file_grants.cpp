// File grants: the input is a list of paths, one a line; the first half are
// reported as snaps. A path is allowed only when it is absolute and NUL-free,
// and what a reply reports is taken from any JSON without trouble.
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/file_grants.h"
#include "fuzz_check.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  std::vector<std::string> paths;
  size_t start = 0;
  while (start <= in.size() && paths.size() < 16) {
    const size_t end = std::min(in.find('\n', start), in.size());
    paths.emplace_back(in.substr(start, end - start));
    start = end + 1;
  }
  // A scope with trees that need not exist: resolving stays lexical past what is missing.
  tavimor::AppFolders folders{"/nonexistent-fuzz/config", "/nonexistent-fuzz/data", "/nonexistent-fuzz/cache",
                              "/nonexistent-fuzz/data/webview", "/nonexistent-fuzz/cache/webview"};
  const auto scope = tavimor::page_file_scope(folders, fs::path("/nonexistent-fuzz/Pictures"), "/nonexistent-fuzz/tmp");
  tavimor::SnapGrants snaps;
  for (size_t i = 0; i < paths.size() / 2; ++i) snaps.add(paths[i]);
  for (const std::string& p : paths) {
    const bool allowed = tavimor::file_access_allowed(scope, snaps, fs::path(p));
    if (allowed) {
      FUZZ_CHECK(!p.empty() && p.front() == '/');
      FUZZ_CHECK(p.find('\0') == std::string::npos);
    }
    FUZZ_CHECK(!tavimor::file_access_allowed(scope, snaps, fs::path(p + std::string(1, '\0') + "x")));
  }
  const auto value = nlohmann::json::parse(in, nullptr, false);
  if (!value.is_discarded()) (void)tavimor::reported_paths(value);
  return 0;
}
