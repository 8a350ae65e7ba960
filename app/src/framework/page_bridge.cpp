// The back end's side of the page bridge: the injected script and the one
// message handler through which a page reaches commands, events, dialogs,
// file access, the opener, notifications and its secrets.
#include <malloc.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "framework/bridge_files.h"
#include "framework/bridge_protocol.h"
#include "framework/bridge_requests.h"
#include "framework/embedded_files.h"
#include "framework/gtk_app.h"
#include "util/json_text.h"
#include "util/utf8.h"

namespace tavimor {

namespace {

namespace fs = std::filesystem;

// Must equal the detail after "::" in the signal name that attach_page_bridge() connects to, which
// is written out there.
constexpr const char* kHandlerName = "tavimor";

// A reply that may be sent after the handler has returned (dialogs).
class PendingReply {
 public:
  // Takes references of its own to both objects, because the answer may come long after the signal
  // handler has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    // Runs when the last holder lets go. A callback dropped without answering thus still rejects
    // the call instead of leaving the page waiting.
    if (reply_ != nullptr) fail("`" + op_ + "` got no answer");
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The call's name, for rejections that would otherwise say nothing.
  void set_op(std::string op) { op_ = std::move(op); }
  const std::string& op() const { return op_; }

  void value(std::string_view json_text) { send(bridge_value(json_text)); }
  void fail(std::string_view text) { send(bridge_error(op_, text)); }
  // A successful Result already holds JSON text and goes out as it is; a Status has no value, so
  // its success is sent as null.
  void answer(const Result<std::string>& r) { r ? value(*r) : fail(r.error()); }
  void answer(const Status& s) { s ? value("null") : fail(s.error()); }

 private:
  void send(const std::string& text) {
    // The first answer wins: reply_ is cleared once it is sent, and later answers are ignored.
    // Error paths may therefore call fail() without knowing whether something was already sent.
    if (reply_ == nullptr) return;
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* v = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string op_ = "bridge call";
};

using Reply = std::shared_ptr<PendingReply>;

// Messages and replies from this size on leave freed memory that the
// allocator keeps; it is handed back once the call has been answered.
constexpr size_t kTrimAfterBytes = 1024 * 1024;

gboolean on_trim_memory(gpointer) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

// The low priority lets more urgent sources run first, and the caller has by then returned and
// released its buffers.
void trim_memory_soon() { g_idle_add_full(G_PRIORITY_LOW, &on_trim_memory, nullptr, nullptr); }

// ---- file access -----------------------------------------------------------

// File calls run on a worker thread with copies of the grants, so a slow disk
// or a hung mount never holds the main loop; a call that takes too long is
// answered with a rejection, and its late result is dropped.
constexpr guint kFileCallSeconds = 30;
// A slot is held until on_file_call_done() runs, not until the page has its answer, so a call that
// timed out still counts while its thread hangs.
FileCallSlots file_call_slots(16);

// Created by start_file_call(), filled in by the worker and deleted by on_file_call_done(). The
// worker reads call, scope and snaps and writes result; the main thread reads result only after
// the worker has queued the completion.
struct FileJob {
  Reply reply;  // touched on the main thread only
  guint timer = 0;
  FileCall call;
  FileScope scope;
  SnapGrants snaps;
  Result<std::string> result = err("");
};

gboolean on_file_call_timeout(gpointer data) {
  auto* job = static_cast<FileJob*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to keep on_file_call_done()
  // from removing it again.
  job->timer = 0;
  job->reply->fail(job->call.op + " took longer than " + std::to_string(kFileCallSeconds) +
                   " s and was given up: " + job->call.path);
  // The empty reply marks the call as given up. The job itself must stay alive, because the worker
  // may still be using it.
  job->reply.reset();
  return G_SOURCE_REMOVE;
}

gboolean on_file_call_done(gpointer data) {
  std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
  // Comes before the check for a reply, so that a call already given up returns its slot too.
  file_call_slots.give_back();
  if (job->timer != 0) g_source_remove(job->timer);
  if (!job->reply) return G_SOURCE_REMOVE;
  try {
    job->reply->answer(job->result);
  } catch (const std::exception& e) {
    // Building the reply text can throw, for instance when memory runs out. Nothing has been sent
    // at that point, so this rejection still reaches the page.
    job->reply->fail(call_failure_text(job->call.op, e.what()));
  }
  // The trim runs as a later idle callback, after this function has deleted the job and its
  // result. A result of 1048576 bytes asks for it, one of 1048575 does not.
  if (job->result && job->result->size() >= kTrimAfterBytes) trim_memory_soon();
  return G_SOURCE_REMOVE;
}

void run_file_job(FileJob* job) {
  try {
    job->result = run_file_call(job->call, job->scope, job->snaps);
  } catch (const std::exception& e) {
    // An exception that left the thread function would end the program, so it becomes the result
    // of the call.
    job->result = err(call_failure_text(job->call.op, e.what()));
  }
  // From here on the main loop may delete the job at any moment, so the worker must not touch it
  // after this call.
  g_idle_add_full(G_PRIORITY_DEFAULT, &on_file_call_done, job, nullptr);
}

void start_file_call(GtkApp& app, FileCall call, const Reply& reply) {
  if (auto slot = file_call_slots.take(call.op); !slot) return reply->fail(slot.error());
  auto job = std::make_unique<FileJob>();
  job->reply = reply;
  job->call = std::move(call);
  // Copied on the main thread, so the worker never reads the application's own grants while they
  // change.
  job->scope = app.file_scope();
  job->snaps = app.snap_grants();
  FileJob* raw = job.get();
  try {
    std::thread(run_file_job, raw).detach();
  } catch (...) {
    file_call_slots.give_back();  // nothing has started
    // Passed on to handle_guarded(), which rejects the call; the unique_ptr frees the job on the
    // way.
    throw;
  }
  // The running thread now leads to on_file_call_done(), which owns the job. Releasing it only
  // after the start keeps a failed start from leaking it.
  job.release();
  // Setting the timer after the thread has started is no race: the completion runs on the main
  // loop, which cannot turn before this function returns.
  raw->timer = g_timeout_add_seconds(kFileCallSeconds, &on_file_call_timeout, raw);
}

// ---- dialogs ---------------------------------------------------------------

struct DialogJob {
  Reply reply;
  bool multiple = false;
  bool save = false;
};

// The chosen names as JSON text; names that are not UTF-8 are carried with U+FFFD.
std::string chosen_files(GtkFileChooser* chooser, bool multiple) {
  if (multiple) {
    std::string out = "[";
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f != nullptr; f = f->next) {
      // Only the opening bracket makes the size 1, so the first name gets no comma. Names /a and
      // /b become ["/a","/b"].
      if (out.size() > 1) out.push_back(',');
      json_append_string(out, static_cast<const char*>(f->data));
    }
    g_slist_free_full(files, g_free);
    out.push_back(']');
    return out;
  }
  gchar* file = gtk_file_chooser_get_filename(chooser);
  std::string out = file != nullptr ? json_string(file) : "null";
  g_free(file);
  return out;
}

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  try {
    // Every response other than accept, closing the window included, answers null; that differs
    // from the array a multiple choice gives.
    job->reply->value(response == GTK_RESPONSE_ACCEPT ? chosen_files(GTK_FILE_CHOOSER(dialog), job->multiple)
                                                      : std::string("null"));
  } catch (const std::exception& e) {
    job->reply->fail(call_failure_text(job->reply->op(), e.what()));
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A title as a window shows it: UTF-8, and short.
std::string dialog_title(GtkApp& app, const nlohmann::json& options) {
  const std::string title = option_text(options, "title");
  return dialog_text(title.empty() ? app.config().identity.name : title, kMaxDialogTitleChars, 1);
}

// Shows the dialog and returns without waiting. The job carries the reply to
// on_chooser_response(), which answers the page and destroys the dialog.
void file_dialog(GtkApp& app, AppWindow& w, const bridge::FileDialog& request, const Reply& reply) {
  const nlohmann::json& options = request.options;
  const bool save = request.save;
  // Saving takes precedence: with save set, the directory and multiple options have no effect.
  const bool directory = !save && option_flag(options, "directory");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = dialog_title(app, options);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), app.toplevel_of(w.view), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  auto job = std::make_unique<DialogJob>();
  job->reply = reply;
  job->save = save;
  job->multiple = !save && option_flag(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, job->multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string start = option_text(options, "defaultPath");
  if (!start.empty()) {
    std::error_code ec;
    // With the error_code form, a path that cannot be examined counts as no directory instead of
    // throwing.
    if (fs::is_directory(start, ec)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else if (save) {
      const fs::path p(start);
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path_text(p.filename()).c_str());  // a name shown: UTF-8
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The response handler owns the job from here; until this line an exception would still free it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), job.release());
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  (*reply)->value("null");  // cannot throw: the text is a literal
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(GtkApp& app, AppWindow& w, const bridge::MessageDialog& request, const Reply& reply) {
  const nlohmann::json& options = request.options;
  const std::string kind = option_text(options, "kind");
  // Any kind other than these two, an empty one included, shows as plain information.
  const GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING
                                                                                      : GTK_MESSAGE_INFO;
  // Laying out a long text takes the main loop with it: a box shows the start only.
  const std::string shown = dialog_text(request.text, kMaxDialogTextChars, kMaxDialogTextLines);
  // The text goes through "%s" because the function takes a printf format: a percent sign in the
  // page's text must not be read as a directive.
  GtkWidget* dialog = gtk_message_dialog_new(app.toplevel_of(w.view), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_OK, "%s", shown.c_str());
  const std::string title = dialog_title(app, options);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Signal data is a bare pointer, so a heap copy of the shared pointer keeps the reply alive
  // until on_message_response() deletes it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new Reply(reply));
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- opener, notifications, secrets ------------------------------------------

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // The message is copied first, since clearing the error frees it.
    std::string text = error != nullptr ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    return err(text);
  }
  return {};
}

Status open_path(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return err("forbidden path: " + path);
  const std::string text = uri;
  g_free(uri);
  return launch_uri(text);
}

// ---- dispatch ----------------------------------------------------------------

// Carries out a request that has passed every check of read_bridge_request().
struct Handler {
  // These references hold only during the visit. Branches that answer later therefore capture a
  // copy of the shared reply, never the Handler itself.
  GtkApp& app;
  AppWindow& w;
  const Reply& reply;

  void operator()(const bridge::Invoke& r) const { reply->answer(app.run_command(r.cmd, r.args)); }
  void operator()(const bridge::Listen& r) const {
    if (r.listen) {
      w.listening.insert(r.event);
    } else {
      // One such request removes the name however often the page asked to listen;
      // GtkApp::send_queued() then skips this window for that event.
      w.listening.erase(r.event);
    }
    reply->value("null");
  }
  void operator()(const bridge::PageEvent& r) const {
    app.relay_page_event(r.event, r.payload_json);
    reply->value("null");
  }
  void operator()(const bridge::FileDialog& r) const { file_dialog(app, w, r, reply); }
  void operator()(const bridge::MessageDialog& r) const { message_dialog(app, w, r, reply); }
  void operator()(const bridge::File& r) const { start_file_call(app, r.call, reply); }
  void operator()(const bridge::OpenUrl& r) const { reply->answer(launch_uri(r.url)); }
  void operator()(const bridge::OpenPath& r) const { reply->answer(open_path(r.path)); }
  void operator()(const bridge::Notify& r) const {
    app.notifier().notify_async(r.title, r.body, [reply = reply](const Status& s) { reply->answer(s); });
  }
  // The keyring answers later, on the main loop: the page waits, the program does not.
  void operator()(const bridge::SecretGet& r) const {
    app.services().secrets.lookup_async(r.name, [reply = reply](SecretStore::Found value) {
      if (!value) return reply->fail(value.error());
      // The page can tell the outcomes apart: a failed lookup rejects, a missing secret gives null
      // and an empty one gives "".
      reply->value(value->has_value() ? json_string(**value) : std::string("null"));
    });
  }
  void operator()(const bridge::SecretSet& r) const {
    app.services().secrets.store_async(r.name, r.value, [reply = reply](const Status& s) { reply->answer(s); });
  }
  void operator()(const bridge::SecretDelete& r) const {
    app.services().secrets.remove_async(r.name, [reply = reply](const Status& s) { reply->answer(s); });
  }
};

void handle(GtkApp& app, AppWindow& w, const BridgeCall& call, const Reply& reply) {
  // Every check happens before the visit, so a refused request has had no effect by the time it is
  // rejected.
  auto request = read_bridge_request(call, app.page_facilities(), app.snap_grants());
  if (!request) return reply->fail(request.error());
  std::visit(Handler{app, w, reply}, *request);
}

// Nothing thrown below may unwind further: it rejects the call.
void handle_guarded(AppWindow& w, const BridgeCall& call, const Reply& reply) {
  try {
    handle(*w.app, w, call, reply);
  } catch (const std::exception& e) {
    reply->fail(call_failure_text(reply->op(), e.what()));
  } catch (...) {
    reply->fail(call_failure_text(reply->op(), ""));
  }
}

void receive(AppWindow& w, JSCValue* value, const Reply& reply) {
  const char* uri = w.view != nullptr ? webkit_web_view_get_uri(w.view) : nullptr;
  // The sender is judged before its message is read. A rejection here carries the default call
  // name, as no op is known yet.
  if (auto allowed = bridge_sender_allowed(uri); !allowed) return reply->fail(allowed.error());
  size_t size = 0;
  {
    const bool is_text = jsc_value_is_string(value);
    gchar* text = is_text ? jsc_value_to_string(value) : nullptr;
    std::optional<std::string_view> view;
    // A message that is not a string leaves the view unset, while a string that could not be
    // converted counts as empty, so read_bridge_message() can tell the two apart.
    if (is_text) view = text != nullptr ? std::string_view(text) : std::string_view();
    size = view ? view->size() : 0;
    auto call = read_bridge_message(view);
    // The view points into this buffer and must not be used afterwards; the size was taken above
    // for that reason.
    g_free(text);
    if (!call) {
      reply->fail(call.error());
    } else {
      // Set before the call is queued, so that any later rejection names it, even the one from the
      // reply's destructor.
      reply->set_op(call->op);
      // A page call waits while a command or another handler runs.
      w.app->in_turn([&w, c = std::move(*call), reply] { handle_guarded(w, c, reply); });
    }
  }
  // Stands outside the block so that the message text is already freed when the trim is requested.
  if (size >= kTrimAfterBytes) trim_memory_soon();
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply,
                           gpointer data) {
  auto& w = *static_cast<AppWindow*>(data);
  auto reply = std::make_shared<PendingReply>(raw_reply, jsc_value_get_context(value));
  // Nothing may unwind into WebKit's callback: whatever throws rejects the call.
  try {
    receive(w, value, reply);
  } catch (const std::exception& e) {
    reply->fail(call_failure_text(reply->op(), e.what()));
  } catch (...) {
    reply->fail(call_failure_text(reply->op(), ""));
  }
  // Tells WebKit that the message is handled; the answer itself may follow later through the
  // reference held by PendingReply.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts without listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<AppWindow*>(data)->listening.clear();
}

}  // namespace

// window.view must be set before this call. The handlers keep a bare pointer to the window, so it
// has to outlive their connections.
void attach_page_bridge(WebKitUserContentManager* manager, AppWindow& window) {
  const std::string source(framework_resource("bridge.js"));
  // Limits the script to the program's own pages; the list ends with a null pointer. Together with
  // the top-frame setting, this leaves embedded frames without the script.
  const gchar* allow[] = {"tavimor://localhost/*", nullptr};
  // Injected at document start, so the bridge is in place before the page's own scripts run.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::tavimor", G_CALLBACK(on_script_message),
                   &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace tavimor
