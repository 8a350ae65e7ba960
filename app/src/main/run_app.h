#pragma once

namespace tavimor {

// Assembles the application in its fixed order and runs it; answers the
// process's exit status.
int run_app(int argc, char** argv);

}  // namespace tavimor
