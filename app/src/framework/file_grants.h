#pragma once
// What files the pages may reach: folder trees of the file-access grant,
// folders closed inside them, and the snap files the back end has reported.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavimor {

struct FileScope {
  std::vector<std::filesystem::path> trees;   // readable with everything below them
  std::vector<std::filesystem::path> closed;  // never readable, even inside a tree
};

// The program's own folders, named after its identifier.
struct AppFolders {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path cache;
  std::filesystem::path web_data;   // the web views' storage, inside `data`
  std::filesystem::path web_cache;  // the web views' cache, inside `cache`
};

FileScope page_file_scope(const AppFolders& app, const std::optional<std::filesystem::path>& pictures,
                          const std::filesystem::path& temp);

// Paths given to the pages as the `path` of a snap record or a path payload.
class SnapGrants {
 public:
  void add(std::string_view path_text);
  bool contains(const std::filesystem::path& path) const;

  // The paths that a command's reply reports, for the commands that report
  // snaps (command_reports_snaps); any other reply grants nothing.
  void add_reported_by_command(std::string_view command, std::string_view reply_json);
  // The paths that one of the program's own events reports, for the events
  // that report snaps (event_reports_snaps). Events that pages send to each
  // other never come here: a page could name any file in one.
  void add_reported_by_event(std::string_view event, std::string_view payload_json);

 private:
  std::set<std::string> paths_;  // each reported path, as given and resolved
};

// True for an absolute path that, with "..", "." and links resolved, lies in
// a tree of the scope and in none of its closed folders, or that is a
// reported snap file. A path with a NUL byte is never allowed.
bool file_access_allowed(const FileScope& scope, const SnapGrants& snaps, const std::filesystem::path& path);

// `path` texts of a reply or payload: an object with a text `path`, or an
// array of such objects.
std::vector<std::string> reported_paths(const nlohmann::json& value);
// Commands whose replies and events whose payloads carry snap paths.
bool command_reports_snaps(std::string_view command);
bool event_reports_snaps(std::string_view event);

}  // namespace tavimor
