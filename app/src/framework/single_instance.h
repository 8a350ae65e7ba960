#pragma once
// At most one running copy per user session, keyed by the identifier. A later
// start hands its arguments and working folder to the running copy and ends.
#include <functional>
#include <memory>
#include <string>

#include "util/result.h"

namespace tavimor {

// Holds this copy's claim for as long as it lives.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
};

struct InstanceCheck {
  bool handed_over = false;              // another copy runs: this one ends
  std::unique_ptr<InstanceClaim> claim;  // set when this copy is the one that runs
};

// Through the session bus when there is one; otherwise through a lock file
// and a socket in the user's runtime folder. `on_later_start` runs on the
// main loop of the running copy for each later start.
Result<InstanceCheck> claim_single_instance(const std::string& id, int argc, char** argv,
                                            std::function<void()> on_later_start);

}  // namespace tavimor
