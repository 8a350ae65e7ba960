/*
 * Carries out the pages' file calls and answers each with JSON text or an error. run_file_call
 * checks the path against the grants before it looks at the operation, so even an existence query
 * outside them is refused. Reads go through read_regular_file, which bounds the size and the kind
 * of file; their bytes then leave as a JSON string, either as text or as base64. The functions
 * keep no state between calls.
 */
#include "framework/bridge_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/base64.h"
#include "util/json_text.h"
#include "util/sys_error.h"
#include "util/utf8.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

std::string io_error(const std::string& path, int errnum) { return path + ": " + sys_error_text(errnum); }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

Error not_regular(const std::string& path, mode_t mode) {
  return err(path + ": is " + kind_of(mode) + ", not a file that can be read");
}

Error too_large(const std::string& path, uint64_t size, uint64_t max_bytes) {
  return err(path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
             " a file read may have");
}

// Owns a descriptor, so that each early return in read_regular_file closes it. A negative value
// from a failed open is left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes) {
  // Look before opening: opening a pipe waits for a writer, and opening a
  // device may do something of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err(io_error(path, errno));
  if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large(path, static_cast<uint64_t>(st.st_size), max_bytes);
  // Non-blocking, in case the name was swapped for a pipe since the look.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return err(io_error(path, errno));
  // The name may point to something else by now, so kind and size are checked again on the
  // descriptor, which stays with the file that was opened.
  if (::fstat(fd.get(), &st) != 0) return err(io_error(path, errno));
  if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
  const auto expected = static_cast<uint64_t>(st.st_size);
  if (expected > max_bytes) return too_large(path, expected, max_bytes);
  // The reported size is only a first guess. With size 10 and bound 100, the buffer starts at 10,
  // then grows by min(65536, 91) to 101; a read of 0 ends the loop with 10 bytes. A file reporting
  // size 0 also gets room before its first read.
  std::string bytes;
  bytes.resize(static_cast<size_t>(expected));
  size_t have = 0;
  for (;;) {
    // The file may grow while it is read: one byte past the bound is enough to refuse it.
    if (have == bytes.size()) {
      // Checked before growing, because `max_bytes - have` is unsigned and would wrap around once
      // `have` passed the bound.
      if (have > max_bytes) return too_large(path, have, max_bytes);
      bytes.resize(have + std::min<size_t>(65536, static_cast<size_t>(max_bytes - have) + 1));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(io_error(path, errno));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > max_bytes) return too_large(path, have, max_bytes);
  // Cuts off the room that was added but never filled.
  bytes.resize(have);
  return bytes;
}

Result<std::string> run_file_call(const FileCall& call, const FileScope& scope, const SnapGrants& snaps) {
  const std::string& path = call.path;
  if (!file_access_allowed(scope, snaps, fs::path(path))) return err("forbidden path: " + path);
  if (call.op == "fs.exists") {
    std::error_code ec;
    // A lookup that fails, for instance for lack of permission, is answered as false and not as an
    // error.
    return std::string(fs::exists(path, ec) ? "true" : "false");
  }
  if (call.op == "fs.readFile" || call.op == "fs.readTextFile") {
    auto bytes = read_regular_file(path, kMaxFileReadBytes);
    if (!bytes) return bytes;
    if (call.op == "fs.readTextFile") return json_string(*bytes);  // bytes that are not UTF-8 become U+FFFD
    // The base64 alphabet has no character that JSON must escape, so plain quotes are enough.
    std::string out = "\"";
    base64_encode_append({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, out);
    out.push_back('"');
    return out;
  }
  if (call.op == "fs.readDir") {
    std::error_code ec;
    std::string out = "[";
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      // An entry may vanish during the listing; its flags then come out false instead of failing
      // the whole call. The first two checks follow links, so a link to a folder has both
      // isDirectory and isSymlink true.
      std::error_code ignored;
      if (out.size() > 1) out.push_back(',');
      out += JsonObjectWriter{}
                 .text("name", path_text(it->path().filename()))
                 .boolean("isDirectory", it->is_directory(ignored))
                 .boolean("isFile", it->is_regular_file(ignored))
                 .boolean("isSymlink", it->is_symlink(ignored))
                 .finish();
    }
    // An error partway through discards the names gathered so far, so a page does not take a
    // partial list for a full one.
    if (ec) return err(io_error(path, ec.value()));
    out.push_back(']');
    return out;
  }
  if (call.op == "fs.mkdir") {
    std::error_code ec;
    if (call.recursive) {
      fs::create_directories(path, ec);
    } else if (!fs::create_directory(path, ec) && !ec) {
      // create_directory returns false without an error when the folder is already there. Without
      // `recursive` that is reported as a failure; with it, an existing folder is fine.
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return err(io_error(path, ec.value()));
    return std::string("null");
  }
  return err("unknown call " + call.op);
}

}  // namespace tavimor
