// Cairo's X11 back end sends each picture of more than a few kilobytes to the
// X server through a pool of shared memory that it makes on first use (256 MiB
// of address space for a 3840 x 2160 window) and keeps until the display
// closes, and it copies each picture into the pool first. Every page that the
// pool has touched stays resident: 31-63 MiB after the first showing of the
// selector at 3840 x 2160. Each part of the pool is fresh memory the first
// time it is used: a large drag in the selector's first showing at
// 3840 x 2160 cost the program some 4,600 page faults and 80-90 ms of work,
// against some 270 faults and 30-50 ms in later showings.
//
// Cairo makes the pool only when the X library says that the server has the
// shared-memory extension. The program defines that function itself, so that
// cairo (and any other library in the process that asks) hears no: pictures
// then go to the server as plain image requests. The program's own screen
// capture asks the server directly and keeps using shared memory. The
// executable exports this definition (see CMakeLists.txt), and a definition
// in the executable comes before the X extension library's for every library
// that the process loads.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

extern "C" Bool XShmQueryExtension(Display* /*display*/) { return False; }
