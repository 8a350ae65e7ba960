/*
 * Decides which files the pages may read, from folder trees and a set of single files that grows
 * while the program runs. Replies and events pass a name check, then JSON parsing and
 * reported_paths(), and each path found ends in SnapGrants::add(). Checks compare resolved paths,
 * so "..", "." and links don't change the answer. Grants are added here but not withdrawn.
 */
#include "framework/file_grants.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// The path with links, "." and ".." resolved as far as it exists; lexically
// normal and without a trailing separator.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) r = p;
  r = r.lexically_normal();
  // "/a/b/" ends in an empty component that inside() would demand of every path below it; dropping
  // it leaves "/a/b". The root "/" stays whole.
  if (!r.has_filename() && r.has_parent_path() && r != r.root_path()) r = r.parent_path();
  return r;
}

// A NUL ends the name that the system sees: such a path would be checked as
// one file and opened as another.
bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// Compares whole components, so "/data/appx" is not inside "/data/app", as a text prefix test
// would have it. A folder counts as inside itself.
bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

FileScope page_file_scope(const AppFolders& app, const std::optional<fs::path>& pictures, const fs::path& temp) {
  FileScope scope;
  // Empty folders are left out because inside() finds every path within an empty root.
  for (const fs::path& p : {app.config, app.data, app.cache}) {
    if (!p.empty()) scope.trees.push_back(p);
  }
  if (pictures && !pictures->empty()) scope.trees.push_back(*pictures);
  if (!temp.empty()) scope.trees.push_back(temp);
  for (const fs::path& p : {app.web_data, app.web_cache}) {
    if (!p.empty()) scope.closed.push_back(p);
  }
  return scope;
}

void SnapGrants::add(std::string_view path_text) {
  const fs::path p{std::string(path_text)};
  if (!p.is_absolute() || has_nul(p)) return;
  // A link "/a/s.png" to "/b/s.png" stores both names, while contains() looks up the one its path
  // resolves to at the time of the check.
  paths_.insert(p.lexically_normal().string());
  paths_.insert(resolved(p).string());
}

bool SnapGrants::contains(const fs::path& path) const {
  if (!path.is_absolute() || has_nul(path)) return false;
  return paths_.count(resolved(path).string()) > 0;
}

namespace {

void add_reported(SnapGrants& snaps, std::string_view json_text) {
  // With exceptions turned off, malformed JSON gives a discarded value and so grants nothing.
  const auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_discarded()) return;
  for (const auto& p : reported_paths(value)) snaps.add(p);
}

}  // namespace

void SnapGrants::add_reported_by_command(std::string_view command, std::string_view reply_json) {
  if (command_reports_snaps(command)) add_reported(*this, reply_json);
}

void SnapGrants::add_reported_by_event(std::string_view event, std::string_view payload_json) {
  if (event_reports_snaps(event)) add_reported(*this, payload_json);
}

bool file_access_allowed(const FileScope& scope, const SnapGrants& snaps, const fs::path& path) {
  if (!path.is_absolute() || has_nul(path)) return false;
  // Comes before the closed folders, so a reported snap stays readable even inside one of them.
  if (snaps.contains(path)) return true;
  const fs::path p = resolved(path);
  const auto in = [&](const fs::path& root) { return inside(p, resolved(root)); };
  // Must precede the tree test: the web views' storage lies inside the data folder and would pass
  // it.
  if (std::any_of(scope.closed.begin(), scope.closed.end(), in)) return false;
  return std::any_of(scope.trees.begin(), scope.trees.end(), in);
}

// Entries without a text `path` are skipped: [{"path":"/a.png"},{"id":1},null] gives "/a.png"
// alone.
std::vector<std::string> reported_paths(const nlohmann::json& value) {
  std::vector<std::string> out;
  const auto take = [&](const nlohmann::json& v) {
    if (!v.is_object()) return;
    const auto it = v.find("path");
    if (it != v.end() && it->is_string()) out.push_back(it->get<std::string>());
  };
  if (value.is_array()) {
    for (const auto& item : value) take(item);
  } else {
    take(value);
  }
  return out;
}

bool command_reports_snaps(std::string_view command) {
  static constexpr std::array<std::string_view, 3> kNames{"get_history", "finish_selection", "finish_gif"};
  return std::find(kNames.begin(), kNames.end(), command) != kNames.end();
}

bool event_reports_snaps(std::string_view event) {
  static constexpr std::array<std::string_view, 3> kNames{"tavimor:new-snap", "tavimor:edit", "tavimor:edited"};
  return std::find(kNames.begin(), kNames.end(), event) != kNames.end();
}

}  // namespace tavimor
