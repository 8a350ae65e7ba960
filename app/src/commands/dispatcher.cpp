/*
 * Turns a command name and its arguments into a call of the matching body, and the outcome into a
 * reply. dispatch_command searches kTable for the name, checks that the body's slot is filled and
 * gives the entry's handler an ArgReader over the arguments. The handler reads them by key and
 * passes them to run_with, which answers the first refusal or calls the body. An overload of
 * answer, picked by the body's return type, then makes the JSON text or error text.
 */
#include "commands/dispatcher.h"

#include "commands/args.h"
#include "util/json_text.h"

namespace tavimor {

namespace {

CommandReply fail(std::string text) { return CommandReply{false, std::move(text)}; }
CommandReply value(std::string json) { return CommandReply{true, std::move(json)}; }

// A Status has no value to send, so success becomes the JSON literal null.
CommandReply answer(const Status& s) { return s ? value("null") : fail(s.error()); }
CommandReply answer(const Result<Snap>& r) { return r ? value(serialize_snap(*r)) : fail(r.error()); }
CommandReply answer(const Result<std::vector<Snap>>& r) { return r ? value(serialize_snap_list(*r)) : fail(r.error()); }
CommandReply answer(const Result<std::string>& r) { return r ? value(json_string(*r)) : fail(r.error()); }
// `r` tells whether the call succeeded and `*r` is its value, so a successful false is still an ok
// reply, with the text "false".
CommandReply answer(const Result<bool>& r) { return r ? value(*r ? "true" : "false") : fail(r.error()); }

// The refusal of the first argument, in the order given, that could not be read.
template <class... Read>
const std::string* first_refusal(const Read&... reads) {
  // Points into one of the reads, so it is valid only while the caller's read results live.
  const std::string* refusal = nullptr;
  // With no arguments the fold below expands to nothing and leaves this lambda unused.
  [[maybe_unused]] const auto note = [&refusal](const auto& read) {
    // Only the first failure is kept: if x is readable but y and w are not, the error of y is
    // reported.
    if (refusal == nullptr && !read) refusal = &read.error();
  };
  (note(reads), ...);
  return refusal;
}

// Runs `body` with the arguments read, or answers the first refusal without running it.
// Reading has no side effects, so reading every argument first changes nothing.
template <class Body, class... Read>
CommandReply run_with(const Body& body, AppHandle& app, const Read&... reads) {
  if (const std::string* refusal = first_refusal(reads...)) return fail(*refusal);
  // Dereferencing every read relies on the check above having found no refusal.
  return answer(body(app, *reads...));
}

using Handler = CommandReply (*)(const CommandBodies&, AppHandle&, const ArgReader&);

// One command. `built` is separate from `run` so that an empty slot can be noticed before anything
// is called.
struct Entry {
  std::string_view name;
  bool (*built)(const CommandBodies&);
  Handler run;
};

// Shared by finish_selection and finish_gif, which take the same arguments; a change to the keys
// or types here affects both commands.
CommandReply finish(const decltype(CommandBodies::finish_selection)& body, AppHandle& app, const ArgReader& a) {
  // The order must follow the body's parameters, and it also decides which refusal is reported. x
  // and y may be negative; w and h are read as unsigned.
  return run_with(body, app, a.i32("x"), a.i32("y"), a.u32("w"), a.u32("h"), a.opt_text("saveDir"));
}

// The lambda captures nothing, so it converts to the plain function pointer in Entry.
#define BUILT(slot) [](const CommandBodies& b) { return static_cast<bool>(b.slot); }

// Each row names its slot twice, in BUILT and in the handler. Both must be the same slot, or the
// check would cover a different body from the one that runs.
constexpr Entry kTable[] = {
    {"get_history", BUILT(get_history),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.get_history, app, a.opt_i64("limit"));
     }},
    {"set_remote_url", BUILT(set_remote_url),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       // path and url are both texts, so swapping them would still compile but store the wrong
       // values.
       return run_with(b.set_remote_url, app, a.text("path"), a.text("url"), a.opt_text("deleteToken"));
     }},
    {"clear_remote_url", BUILT(clear_remote_url),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.clear_remote_url, app, a.text("path"));
     }},
    {"start_selection", BUILT(start_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.start_selection, app); }},
    {"cancel_selection", BUILT(cancel_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.cancel_selection, app); }},
    {"start_gif_selection", BUILT(start_gif_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.start_gif_selection, app); }},
    {"finish_selection", BUILT(finish_selection),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) { return finish(b.finish_selection, app, a); }},
    {"finish_gif", BUILT(finish_gif),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) { return finish(b.finish_gif, app, a); }},
    {"open_snaps_dir", BUILT(open_snaps_dir),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.open_snaps_dir, app, a.opt_text("dir"));
     }},
    {"get_snaps_dir", BUILT(get_snaps_dir),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.get_snaps_dir, app); }},
    {"open_editor", BUILT(open_editor),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.open_editor, app, a.text("path"));
     }},
    {"close_editor", BUILT(close_editor),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.close_editor, app); }},
    {"save_edited", BUILT(save_edited),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.save_edited, app, a.text("path"), a.text("dataUrl"));
     }},
    {"is_autostart", BUILT(is_autostart),
     [](const CommandBodies& b, AppHandle& app, const ArgReader&) { return run_with(b.is_autostart, app); }},
    {"set_autostart", BUILT(set_autostart),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.set_autostart, app, a.boolean("enable"));
     }},
    {"set_hotkey_preset", BUILT(set_hotkey_preset),
     [](const CommandBodies& b, AppHandle& app, const ArgReader& a) {
       return run_with(b.set_hotkey_preset, app, a.text("preset"));
     }},
};

#undef BUILT

}  // namespace

// An empty result means an unknown name or an unfilled slot, which the caller can't tell apart. A
// command that ran and failed gives a reply with ok set to false instead.
std::optional<CommandReply> dispatch_command(const CommandBodies& bodies, AppHandle& app, std::string_view name,
                                             const CommandArgs& args) {
  // Whole-name, byte-for-byte match: no case folding, no trimming.
  for (const Entry& e : kTable) {
    if (e.name == name) {
      // Must come before `run`, whose handlers call the slot without testing it.
      if (!e.built(bodies)) return std::nullopt;
      return e.run(bodies, app, ArgReader(name, args));
    }
  }
  return std::nullopt;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace tavimor
