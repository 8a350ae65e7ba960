// The operating-system services of a Linux desktop session.
#include <memory>

#include "platform/clipboard_gtk.h"
#include "platform/clock_linux.h"
#include "platform/known_folders_xdg.h"
#include "platform/launcher_linux.h"
#include "platform/platform_factory.h"
#include "platform/screen_x11.h"
#include "platform/secret_store_libsecret.h"

namespace tavimor {

namespace {

// Owns the services, so the reference that services() returns is valid only as long as this object
// lives.
class LinuxPlatformServices : public PlatformServices {
 public:
  Services& services() override { return services_; }

 private:
  // Passes the function, not a display, as GTK may open its display after this object is built.
  ScreenX11 screen_{&gdk_x_display};
  ClipboardGtk clipboard_;
  XdgKnownFolders folders_;
  GioLauncher launcher_;
  LinuxClock clock_;
  LibsecretStore secrets_;
  // Stays last: members are initialised in declaration order, and this one takes those above.
  Services services_{screen_, clipboard_, folders_, launcher_, clock_, secrets_};
};

}  // namespace

std::unique_ptr<PlatformServices> make_platform_services() { return std::make_unique<LinuxPlatformServices>(); }

}  // namespace tavimor
