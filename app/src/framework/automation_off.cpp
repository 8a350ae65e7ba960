// Normal builds carry no automation socket.
#include "framework/gtk_app.h"

namespace tavimor {

void start_automation(GtkApp&) {}

}  // namespace tavimor
