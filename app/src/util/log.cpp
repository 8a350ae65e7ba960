#include "util/log.h"

#include <cstdio>
#include <string>

namespace tavimor {

void log_line(std::string_view text) {
  std::string line = "[tavimor] ";
  line.append(text);
  line.push_back('\n');
  // One write per line so lines from helpers never interleave mid-line.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tavimor
