/*
 * Fills the history slots of the command bodies with lambdas that call the database functions.
 */
#include "commands/history_commands.h"

#include "commands/history_db.h"

namespace tavimor {

void register_history_commands(CommandBodies& bodies) {
  // The database functions take Services, not AppHandle, so each lambda unwraps it and passes the
  // other arguments on.
  bodies.get_history = [](AppHandle& app, std::optional<int64_t> limit) {
    return get_history(app.services(), limit);
  };
  bodies.set_remote_url = [](AppHandle& app, const std::string& path, const std::string& url,
                             const OptText& delete_token) {
    return set_remote_url(app.services(), path, url, delete_token);
  };
  bodies.clear_remote_url = [](AppHandle& app, const std::string& path) {
    return clear_remote_url(app.services(), path);
  };
}

}  // namespace tavimor
