#include "util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

#include "util/sys_error.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// Writes everything, retrying short writes and interrupted calls; answers 0 or an errno.
int write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

fs::path temp_name(const fs::path& dir, std::random_device& rd) {
  return dir / (".tavimor-" + std::to_string(rd()) + ".tmp");
}

// A new, empty file beside `target`; answers its descriptor or -errno.
int create_sibling(const fs::path& dir, fs::path& temp) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = temp_name(dir, rd);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

// Gives the unnamed file `fd` a fresh name in `dir`; answers 0 or an errno.
int link_unnamed(int fd, const fs::path& dir, fs::path& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = temp_name(dir, rd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int error = errno;
    // Without /proc: the descriptor itself, which needs more rights.
    if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (error == ENOENT) error = errno;
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Removes what an earlier replace in `dir` left when the process was killed
// between naming its new file and renaming it into place: only regular files
// named as this code names them (".tavimor-" digits ".tmp"). The program runs
// once per user and replaces one file at a time, so none of them is in use.
void remove_leftovers(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view head = ".tavimor-", tail = ".tmp";
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) continue;
    const std::string_view digits = std::string_view(name).substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec) || it->is_symlink(kind_ec)) continue;
    ::unlink(it->path().c_str());
  }
}

// The permissions of the file being replaced, for its successor.
void keep_mode(int fd, const fs::path& target) {
  struct stat old_stat {};
  if (::stat(target.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode)) {
    (void)::fchmod(fd, old_stat.st_mode & 07777);
  }
}

// Writes `bytes` to `fd` and makes them durable; answers 0 or an errno.
int fill(int fd, std::span<const uint8_t> bytes) {
  const int error = write_all(fd, bytes);
  if (error != 0) return error;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The unnamed way: answers 0, an errno, or -1 when the folder's file system
// has no unnamed files (the named way is then taken).
int replace_through_unnamed(const fs::path& dir, const fs::path& target, std::span<const uint8_t> bytes) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  keep_mode(fd, target);
  fs::path temp;
  int error = fill(fd, bytes);
  // Until it is linked, a kill leaves nothing: the kernel drops the unnamed file.
  if (error == 0) error = link_unnamed(fd, dir, temp);
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int replace_through_named(const fs::path& dir, const fs::path& target, std::span<const uint8_t> bytes) {
  fs::path temp;
  const int fd = create_sibling(dir, temp);
  if (fd < 0) return -fd;
  keep_mode(fd, target);
  int error = fill(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace

Status replace_file_contents(const fs::path& path, std::span<const uint8_t> bytes, TempFile temp) {
  if (path.empty()) return err(sys_error_text(ENOENT));
  if (path.native().find('\0') != std::string::npos) return err(sys_error_text(EINVAL));

  // Through a link, the file it names is replaced, not the link.
  fs::path target = path;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    auto resolved = fs::canonical(path, ec);
    if (!ec) target = std::move(resolved);
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  remove_leftovers(dir);
  int error = -1;
  if (temp == TempFile::unnamed_when_possible) error = replace_through_unnamed(dir, target, bytes);
  if (error == -1) error = replace_through_named(dir, target, bytes);
  if (error != 0) return err(sys_error_text(error));
  return {};
}

}  // namespace tavimor
