#include <malloc.h>

#include "main/run_app.h"

int main(int argc, char** argv) {
  // Stills, their PNG and its text for the page are tens of megabytes and
  // live only while one command runs. A fixed threshold keeps such blocks
  // in their own mappings, handed back to the system when freed; the default
  // threshold grows with them and leaves them in the heap between commands.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return tavimor::run_app(argc, argv);
}
