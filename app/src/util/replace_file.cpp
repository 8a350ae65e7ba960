#include "util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "util/sys_error.h"

namespace tavimor {
namespace {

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

// A new, empty file beside `target`; answers its descriptor or -errno.
int create_sibling(const std::filesystem::path& dir, std::filesystem::path& temp) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = dir / (".tavimor-" + std::to_string(rd()) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

}  // namespace

Status replace_file_contents(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return err(sys_error_text(ENOENT));
  if (path.native().find('\0') != std::string::npos) return err(sys_error_text(EINVAL));

  // Through a link, the file it names is replaced, not the link.
  std::filesystem::path target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target = std::move(resolved);
  }
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  std::filesystem::path temp;
  const int fd = create_sibling(dir, temp);
  if (fd < 0) return err(sys_error_text(-fd));

  // The new file keeps the permissions of the one it replaces.
  struct stat old_stat {};
  if (::stat(target.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode)) {
    (void)::fchmod(fd, old_stat.st_mode & 07777);
  }

  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return err(sys_error_text(error));
  }
  return {};
}

}  // namespace tavimor
