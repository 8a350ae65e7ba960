#include "platform/screen_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bgrx_pixels.h"
#include "platform/x_error_trap.h"

namespace tavimor {

namespace {

// Rows are fetched in stripes of about this many bytes, so the shared segment
// stays small and is reused by every capture.
constexpr size_t kStripeBytes = size_t{2} << 20;
// Larger than any real monitor; keeps the pixel arithmetic far from overflow.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// 24-bit colour in 32-bit words has fast paths; other true-colour screens
// (16-bit RGB565, 30-bit 10-10-10, ...) go through their channel masks.
enum class PixelLayout { kBgrx, kXrgb, kMasked };

Result<PixelLayout> layout_of(const XImage& image) {
  if (image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
      image.blue_mask == 0xff) {
    return image.byte_order == LSBFirst ? PixelLayout::kBgrx : PixelLayout::kXrgb;
  }
  const ChannelMasks masks{static_cast<uint32_t>(image.red_mask), static_cast<uint32_t>(image.green_mask),
                           static_cast<uint32_t>(image.blue_mask)};
  if ((image.bits_per_pixel == 16 || image.bits_per_pixel == 32) &&
      masked_format_supported(static_cast<unsigned>(image.bits_per_pixel / 8), masks)) {
    return PixelLayout::kMasked;
  }
  return err("unsupported screen pixel format (depth " + std::to_string(image.depth) + ", " +
             std::to_string(image.bits_per_pixel) + " bits per pixel)");
}

void convert(PixelLayout layout, const XImage& image, uint8_t* dst, size_t dst_stride) {
  const auto* src = reinterpret_cast<const uint8_t*>(image.data);
  const auto src_stride = static_cast<size_t>(image.bytes_per_line);
  const auto width = static_cast<uint32_t>(image.width);
  const auto rows = static_cast<uint32_t>(image.height);
  if (layout == PixelLayout::kBgrx) {
    bgrx_to_rgba(src, src_stride, dst, dst_stride, width, rows);
  } else if (layout == PixelLayout::kXrgb) {
    xrgb_to_rgba(src, src_stride, dst, dst_stride, width, rows);
  } else {
    const ChannelMasks masks{static_cast<uint32_t>(image.red_mask), static_cast<uint32_t>(image.green_mask),
                             static_cast<uint32_t>(image.blue_mask)};
    masked_to_rgba(src, src_stride, dst, dst_stride, width, rows, static_cast<unsigned>(image.bits_per_pixel / 8),
                   image.byte_order == MSBFirst, masks);
  }
}

// An XImage header over memory the caller owns.
struct ImageHeader {
  XImage* image = nullptr;
  ImageHeader() = default;
  explicit ImageHeader(XImage* i) : image(i) {}
  ~ImageHeader() {
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
  }
  ImageHeader(const ImageHeader&) = delete;
  ImageHeader& operator=(const ImageHeader&) = delete;
};

struct Rect {
  int x, y;
  unsigned width, height;
};

// Whether the server has the shared-memory extension, asked of the server
// itself: the program answers no to the X library's own question, which
// cairo asks (see main/no_shm_uploads.cpp).
bool server_has_shm(Display* d) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(d, "MIT-SHM", &opcode, &event, &error) != False;
}

// Rows of `width` pixels fetched at a time: about kStripeBytes, at least one.
unsigned stripe_rows_for(unsigned width, unsigned height) {
  return static_cast<unsigned>(std::clamp<size_t>(kStripeBytes / (size_t{width} * 4), 1, height));
}

}  // namespace

// One shared-memory segment attached to the server, kept between captures.
struct ScreenX11::Shm {
  Display* display = nullptr;
  XShmSegmentInfo info{};
  size_t size = 0;
  bool attached = false;

  ~Shm() { release(); }
  void release() {
    if (attached) {
      XShmDetach(display, &info);
      XSync(display, False);
      attached = false;
    }
    if (info.shmaddr && info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    info = {};
    size = 0;
  }
  // Attaches a segment of at least `bytes`; false when the server can't use one.
  // The server is asked only when a segment is to be made (a round trip).
  bool ensure(Display* d, size_t bytes) {
    if (attached && display == d && size >= bytes) return true;
    release();
    display = d;
    if (!server_has_shm(d)) return false;
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) return false;
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    if (info.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(info.shmid, IPC_RMID, nullptr);
      info = {};
      return false;
    }
    info.readOnly = False;
    XErrorTrap trap(d);
    const Bool sent = XShmAttach(d, &info);
    const int code = trap.finish();
    // Marked for removal now: it goes away once both sides have detached.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!sent || code != 0) {
      shmdt(info.shmaddr);
      info = {};
      return false;
    }
    attached = true;
    size = bytes;
    return true;
  }
};

ScreenX11::ScreenX11(std::function<Display*()> display) : display_(std::move(display)) {}

ScreenX11::~ScreenX11() = default;

Result<std::vector<Monitor>> ScreenX11::monitors() {
  Display* d = display_();
  if (!d) return err("no X display to list the monitors of");
  const Window root = DefaultRootWindow(d);
  std::vector<Monitor> list;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &count);
    for (int i = 0; info && i < count; ++i) {
      list.push_back({info[i].x, info[i].y, static_cast<uint32_t>(std::max(info[i].width, 0)),
                      static_cast<uint32_t>(std::max(info[i].height, 0))});
    }
    if (info) XRRFreeMonitors(info);
  }
  if (list.empty()) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, root, &attrs)) return err("can't read the size of the X root window");
    list.push_back({0, 0, static_cast<uint32_t>(attrs.width), static_cast<uint32_t>(attrs.height)});
  }
  return list;
}

Result<RgbaImage> ScreenX11::capture(const Monitor& monitor) {
  Display* d = display_();
  if (!d) return err("no X display to capture");
  if (monitor.width == 0 || monitor.height == 0) return err("the monitor has no pixels to capture");
  if (uint64_t{monitor.width} * monitor.height > kMaxPixels) return err("the monitor is too large to capture");
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, root, &attrs)) return err("can't read the size of the X root window");

  // The part of the monitor that lies on the root window.
  const int64_t left = std::max<int64_t>(monitor.x, 0);
  const int64_t top = std::max<int64_t>(monitor.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{monitor.x} + monitor.width, attrs.width);
  const int64_t bottom = std::min<int64_t>(int64_t{monitor.y} + monitor.height, attrs.height);
  if (right <= left || bottom <= top) return err("the monitor lies outside the X screen");
  const Rect area{static_cast<int>(left), static_cast<int>(top), static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top)};

  RgbaImage out{monitor.width, monitor.height, std::move(spare_)};
  spare_ = {};
  const size_t stride = size_t{monitor.width} * 4;
  if (out.pixels.capacity() < stride * monitor.height) {
    out.pixels = {};
    out.pixels.reserve(stride * monitor.height);
  }
  out.pixels.resize(stride * monitor.height);
  if (area.width != monitor.width || area.height != monitor.height) {
    // Beyond the screen the monitor shows black.
    for (size_t i = 0; i < out.pixels.size(); i += 4) std::memcpy(&out.pixels[i], "\0\0\0\xff", 4);
  }
  uint8_t* dst_origin = out.pixels.data() + size_t(area.y - monitor.y) * stride + size_t(area.x - monitor.x) * 4;

  const unsigned stripe_rows = stripe_rows_for(area.width, area.height);
  Visual* visual = DefaultVisual(d, DefaultScreen(d));
  const auto depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));

  if (!shm_) shm_ = std::make_unique<Shm>();
  const bool use_shm = shm_->ensure(d, size_t{area.width} * 4 * stripe_rows);
  XErrorTrap trap(d);
  for (unsigned row = 0; row < area.height; row += stripe_rows) {
    const unsigned rows = std::min(stripe_rows, area.height - row);
    const int y = area.y + static_cast<int>(row);
    uint8_t* dst = dst_origin + size_t{row} * stride;
    if (use_shm) {
      ImageHeader header(XShmCreateImage(d, visual, depth, ZPixmap, shm_->info.shmaddr, &shm_->info, area.width, rows));
      if (!header.image) return err("can't describe the shared capture image");
      const auto layout = layout_of(*header.image);
      if (!layout) return err(layout.error());
      if (size_t(header.image->bytes_per_line) * rows > shm_->size) return err("the shared capture buffer is too small");
      // A round trip: an error of this request has arrived when it returns.
      const Bool ok = XShmGetImage(d, root, header.image, area.x, y, AllPlanes);
      if (trap.code() != 0) return err("screen capture failed: " + x_error_text(d, trap.code()));
      if (!ok) return err("screen capture failed: XShmGetImage refused");
      convert(*layout, *header.image, dst, stride);
    } else {
      XImage* fetched = XGetImage(d, root, area.x, y, area.width, rows, AllPlanes, ZPixmap);
      if (!fetched) {
        const int code = trap.code();
        return err("screen capture failed: " + (code ? x_error_text(d, code) : std::string("XGetImage refused")));
      }
      const auto layout = layout_of(*fetched);
      if (layout) convert(*layout, *fetched, dst, stride);
      XDestroyImage(fetched);
      if (!layout) return err(layout.error());
    }
  }
  if (const int code = trap.finish(); code != 0) return err("screen capture failed: " + x_error_text(d, code));
  return out;
}

// The first stripe of the first monitor is captured once and dropped: the
// shared segment is made, attached and filled by both sides. Fresh memory is
// touched page by page, by the X server as well as here, and that made the
// first capture after a start take 15-20 ms longer at 1920 x 1080.
void ScreenX11::prepare() {
  Display* d = display_();
  if (!d || !server_has_shm(d)) return;
  const auto list = monitors();
  if (!list || list->empty()) return;
  Monitor stripe = list->front();
  if (stripe.width == 0 || stripe.height == 0) return;
  stripe.height = stripe_rows_for(stripe.width, stripe.height);
  (void)capture(stripe);
}

void ScreenX11::recycle(RgbaImage image) {
  if (image.pixels.capacity() >= spare_.capacity()) spare_ = std::move(image.pixels);
}

Display* gdk_x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

}  // namespace tavimor
