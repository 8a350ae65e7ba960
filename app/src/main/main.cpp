// Placeholder entry until the framework lands: proves the command table links.
#include "main/command_table.h"
#include "util/log.h"

int main() {
  const auto bodies = tavimor::make_command_bodies();
  (void)bodies;
  tavimor::log_line("started (framework not built yet)");
  return 0;
}
