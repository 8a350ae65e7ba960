#include "commands/dispatcher.h"

#include "commands/args.h"
#include "util/json_text.h"

namespace tavimor {

namespace {

Reply fail(std::string text) { return Reply{false, std::move(text)}; }
Reply value(std::string json) { return Reply{true, std::move(json)}; }

Reply answer(const Status& s) { return s ? value("null") : fail(s.error()); }
Reply answer(const Result<Snap>& r) { return r ? value(serialize_snap(*r)) : fail(r.error()); }
Reply answer(const Result<std::vector<Snap>>& r) { return r ? value(serialize_snap_list(*r)) : fail(r.error()); }
Reply answer(const Result<std::string>& r) { return r ? value(json_string(*r)) : fail(r.error()); }
Reply answer(const Result<bool>& r) { return r ? value(*r ? "true" : "false") : fail(r.error()); }

// Reads one argument into `var`, or ends the call with the reader's refusal.
#define READ(var, expr)                    \
  auto var##_read = (expr);                \
  if (!var##_read) return fail(var##_read.error()); \
  auto& var = *var##_read

using Handler = Reply (*)(const CommandBodies&, AppHandle&, const ArgReader&);

struct Entry {
  std::string_view name;
  bool (*built)(const CommandBodies&);
  Handler run;
};

Reply finish(const decltype(CommandBodies::finish_selection)& body, AppHandle& app, const ArgReader& a) {
  READ(x, a.i32("x"));
  READ(y, a.i32("y"));
  READ(w, a.u32("w"));
  READ(h, a.u32("h"));
  READ(save_dir, a.opt_text("saveDir"));
  return answer(body(app, x, y, w, h, save_dir));
}

#define BUILT(slot) [](const CommandBodies& b) { return static_cast<bool>(b.slot); }

constexpr Entry kTable[] = {
    {"get_history", BUILT(get_history),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(limit, a.opt_i64("limit"));
       return answer(b.get_history(app, limit));
     }},
    {"set_remote_url", BUILT(set_remote_url),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(path, a.text("path"));
       READ(url, a.text("url"));
       READ(token, a.opt_text("deleteToken"));
       return answer(b.set_remote_url(app, path, url, token));
     }},
    {"clear_remote_url", BUILT(clear_remote_url),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(path, a.text("path"));
       return answer(b.clear_remote_url(app, path));
     }},
    {"start_selection", BUILT(start_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.start_selection(app)); }},
    {"cancel_selection", BUILT(cancel_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.cancel_selection(app)); }},
    {"start_gif_selection", BUILT(start_gif_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.start_gif_selection(app)); }},
    {"finish_selection", BUILT(finish_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) { return finish(b.finish_selection, app, a); }},
    {"finish_gif", BUILT(finish_gif),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) { return finish(b.finish_gif, app, a); }},
    {"open_snaps_dir", BUILT(open_snaps_dir),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(dir, a.opt_text("dir"));
       return answer(b.open_snaps_dir(app, dir));
     }},
    {"get_snaps_dir", BUILT(get_snaps_dir),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.get_snaps_dir(app)); }},
    {"open_editor", BUILT(open_editor),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(path, a.text("path"));
       return answer(b.open_editor(app, path));
     }},
    {"close_editor", BUILT(close_editor),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.close_editor(app)); }},
    {"save_edited", BUILT(save_edited),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(path, a.text("path"));
       READ(data_url, a.text("dataUrl"));
       return answer(b.save_edited(app, path, data_url));
     }},
    {"is_autostart", BUILT(is_autostart),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return answer(b.is_autostart(app)); }},
    {"set_autostart", BUILT(set_autostart),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(enable, a.boolean("enable"));
       return answer(b.set_autostart(app, enable));
     }},
    {"set_hotkey_preset", BUILT(set_hotkey_preset),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       READ(preset, a.text("preset"));
       return answer(b.set_hotkey_preset(app, preset));
     }},
};

#undef BUILT
#undef READ

}  // namespace

std::optional<Reply> dispatch_command(const CommandBodies& bodies, AppHandle& app, std::string_view name,
                                      const CommandArgs& args) {
  // Whole-name, byte-for-byte match: no case folding, no trimming.
  for (const Entry& e : kTable) {
    if (e.name == name) {
      if (!e.built(bodies)) return std::nullopt;
      return e.run(bodies, app, ArgReader(name, args));
    }
  }
  return std::nullopt;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace tavimor
