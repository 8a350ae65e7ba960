#pragma once
// The snap history in history.db. Every operation opens its own connection
// and closes it before it returns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/records.h"
#include "platform/services.h"
#include "util/result.h"

namespace tavimor {

// Opens (and creates or migrates) the database once and closes it again.
// Used by the setup step to warm the schema; the caller ignores a failure.
Status touch_history_db(Services& services);

// Newest first; `limit` absent gives 50, otherwise it is held to 1..500.
Result<std::vector<Snap>> get_history(Services& services, std::optional<int64_t> limit);
// Sets the link and the (protected) delete token of every row with `path`.
Status set_remote_url(Services& services, const std::string& path, const std::string& url,
                      const std::optional<std::string>& delete_token);
Status clear_remote_url(Services& services, const std::string& path);
// Records a new snap. Never fails towards its caller: a failure is dropped.
void insert_snap(Services& services, const Snap& snap);

}  // namespace tavimor
