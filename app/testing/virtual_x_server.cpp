/*
 * Runs an Xvfb process for the lifetime of an object and paints images on its root window. The
 * constructor gives the server the write end of a pipe, waits at the read end for the display
 * number and then connects; the destructor disconnects before it stops the process. A failure on
 * the way leaves the display null, and painting then does nothing.
 */
#include "virtual_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// Last: Xlib's macros (Status, None, ...) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace tavimor::testing {

VirtualXServer::VirtualXServer(uint32_t width, uint32_t height, const std::vector<std::string>& extra, int depth)
    : depth_(depth) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
                                   "-nolisten", "tcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read below; otherwise a server that
  // exits early would never bring end of file and the loop would hang.
  close(fds[1]);
  // The server writes its display number and a line feed once it is ready.
  std::string number;
  char c = 0;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  // Also reached when the server ended without a number; pid_ stays set then, so the destructor
  // still collects the process.
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
}

VirtualXServer::~VirtualXServer() {
  if (display_) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void VirtualXServer::show(const RgbaImage& image) {
  if (!display_) return;
  const int scr = DefaultScreen(display_);
  const Window root = RootWindow(display_, scr);
  XImage* ximage = nullptr;
  if (depth_ != 24) {
    // Other depths: each pixel placed through the visual's colour masks, its
    // channels cut to the mask's width (a longer mask gets the 8 bits on top,
    // repeated into the bits below).
    Visual* visual = DefaultVisual(display_, scr);
    ximage = XCreateImage(display_, visual, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, image.width,
                          image.height, 32, 0);
    // Allocated with malloc because XDestroyImage releases it with free. Xlib worked out
    // bytes_per_line, rows padded to 32 bits: 3 pixels of 16 bits take 8 bytes, not 6.
    ximage->data = static_cast<char*>(std::malloc(size_t(ximage->bytes_per_line) * image.height));
    const auto place = [](uint8_t v, unsigned long mask) {
      int shift = 0, bits = 0;
      while (((mask >> shift) & 1) == 0) ++shift;
      while (((mask >> (shift + bits)) & 1) != 0) ++bits;
      // For mask 0xF800, shift is 11 and bits 5, so 255 becomes 31 and lands as 0xF800. For a
      // 10-bit mask 255 becomes 1020 | 3 = 1023, full brightness.
      unsigned long wide = bits >= 8 ? (static_cast<unsigned long>(v) << (bits - 8)) | (v >> (16 - bits))
                                     : static_cast<unsigned long>(v) >> (8 - bits);
      return (wide & ((1ul << bits) - 1)) << shift;
    };
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
        XPutPixel(ximage, static_cast<int>(x), static_cast<int>(y),
                  place(p[0], visual->red_mask) | place(p[1], visual->green_mask) | place(p[2], visual->blue_mask));
      }
    }
  } else {
    // 24-bit pixels as the server stores them: blue, green, red, unused.
    char* data = static_cast<char*>(std::malloc(image.pixels.size()));
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      data[i] = static_cast<char>(image.pixels[i + 2]);
      data[i + 1] = static_cast<char>(image.pixels[i + 1]);
      data[i + 2] = static_cast<char>(image.pixels[i]);
      data[i + 3] = 0;
    }
    ximage = XCreateImage(display_, DefaultVisual(display_, scr), 24, ZPixmap, 0, data, image.width, image.height, 32,
                          0);
  }
  const Pixmap pixmap = XCreatePixmap(display_, root, image.width, image.height, static_cast<unsigned>(depth_));
  const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  XPutImage(display_, pixmap, gc, ximage, 0, 0, 0, 0, image.width, image.height);
  XSetWindowBackgroundPixmap(display_, root, pixmap);
  // Setting a background does not repaint the window; clearing it does.
  XClearWindow(display_, root);
  XFreeGC(display_, gc);
  XFreePixmap(display_, pixmap);
  XDestroyImage(ximage);  // frees the pixels too
  // Waits until the server has handled the requests, so a capture made after this call finds the
  // image.
  XSync(display_, False);
}

bool have_xvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

}  // namespace tavimor::testing
