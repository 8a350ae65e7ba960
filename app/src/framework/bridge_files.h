#pragma once
// The pages' file calls (exists, read, list, create a folder) as plain
// functions of the call and the grants, so that they can run on a worker
// thread with copies of the grants and be tested without a desktop.
#include <cstdint>
#include <string>

#include "framework/file_grants.h"
#include "util/result.h"

namespace tavimor {

// A file is read into memory whole (and sent to the page as base64), so its
// size is bounded: the largest file a page reads is a snap, and a full-screen
// PNG of an 8K monitor stays below this.
inline constexpr uint64_t kMaxFileReadBytes = 128 * 1024 * 1024;

struct FileCall {
  std::string op;  // "fs.exists", "fs.readFile", "fs.readTextFile", "fs.readDir" or "fs.mkdir"
  std::string path;
  bool recursive = false;  // fs.mkdir
};

// The bytes of a regular file of at most `max_bytes`. Folders, pipes,
// sockets and devices are refused without being opened for reading, so a
// read never waits for a writer.
Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes);

// The reply's JSON text, or the refusal: "forbidden path: ..." outside the
// grants, "<path>: <what failed>" otherwise.
Result<std::string> run_file_call(const FileCall& call, const FileScope& scope, const SnapGrants& snaps);

}  // namespace tavimor
