/*
 * Runs the start action and reports its failure, or an empty function, to the user instead of the
 * caller.
 */
#include "shell/selector.h"

#include <string>

namespace tavimor {

void run_selector(AppHandle& app, const ShellActions& actions, std::string_view title) {
  const Status started = actions.start_selection ? actions.start_selection(app) : err("selector not available");
  if (!started) (void)app.notifier().notify(title, "Selector failed: " + started.error());
}

}  // namespace tavimor
