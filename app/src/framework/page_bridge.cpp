// The back end's side of the page bridge: the injected script and the one
// message handler through which a page reaches commands, events, dialogs,
// file access, the opener, notifications and its secrets.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/bridge_protocol.h"
#include "framework/embedded_files.h"
#include "framework/gtk_app.h"
#include "framework/page_policy.h"
#include "util/base64.h"
#include "util/json_text.h"

namespace tavimor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHandlerName = "tavimor";

// A reply that may be sent after the handler has returned (dialogs).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (reply_ != nullptr) send(bridge_error("no reply"));
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void value(std::string_view json_text) { send(bridge_value(json_text)); }
  void fail(std::string_view text) { send(bridge_error(text)); }
  void answer(const Result<std::string>& r) { r ? value(*r) : fail(r.error()); }
  void answer(const Status& s) { s ? value("null") : fail(s.error()); }

 private:
  void send(const std::string& text) {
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
};

using Reply = std::shared_ptr<PendingReply>;

std::string forbidden(const std::string& path) { return "forbidden path: " + path; }

std::string io_error(const std::string& path, int errnum) {
  return path + ": " + g_strerror(errnum) + " (os error " + std::to_string(errnum) + ")";
}

// ---- file access -----------------------------------------------------------

Result<std::string> checked_path(GtkApp& app, const BridgeCall& call) {
  auto path = call_text(call, "path");
  if (!path) return path;
  if (!file_access_allowed(app.file_scope(), app.snap_grants(), fs::path(*path))) return err(forbidden(*path));
  return path;
}

Result<std::string> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err(io_error(path, errno));
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

Result<std::string> fs_call(GtkApp& app, const BridgeCall& call) {
  auto path = checked_path(app, call);
  if (!path) return path;
  if (call.op == "fs.exists") {
    std::error_code ec;
    return std::string(fs::exists(*path, ec) ? "true" : "false");
  }
  if (call.op == "fs.readFile" || call.op == "fs.readTextFile") {
    auto bytes = read_bytes(*path);
    if (!bytes) return bytes;
    if (call.op == "fs.readFile") {
      const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
      return json_string(base64_encode({data, bytes->size()}));
    }
    return json_string(*bytes);
  }
  if (call.op == "fs.readDir") {
    std::error_code ec;
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& e : fs::directory_iterator(*path, ec)) {
      std::error_code ignored;
      entries.push_back({{"name", e.path().filename().string()},
                         {"isDirectory", e.is_directory(ignored)},
                         {"isFile", e.is_regular_file(ignored)},
                         {"isSymlink", e.is_symlink(ignored)}});
    }
    if (ec) return err(io_error(*path, ec.value()));
    return entries.dump();
  }
  if (call.op == "fs.mkdir") {
    const bool recursive = option_flag(call.body, "recursive");
    std::error_code ec;
    if (recursive) {
      fs::create_directories(*path, ec);
    } else if (!fs::create_directory(*path, ec) && !ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return err(io_error(*path, ec.value()));
    return std::string("null");
  }
  return err("unknown call " + call.op);
}

// ---- dialogs ---------------------------------------------------------------

struct DialogJob {
  Reply reply;
  bool multiple = false;
  bool save = false;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    job->reply->value("null");
  } else if (job->multiple) {
    nlohmann::json paths = nlohmann::json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f != nullptr; f = f->next) {
      paths.push_back(static_cast<const char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    job->reply->value(paths.dump());
  } else {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    job->reply->value(file != nullptr ? json_string(file) : "null");
    g_free(file);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void file_dialog(GtkApp& app, AppWindow& w, const BridgeCall& call, const Reply& reply, bool save) {
  const auto options = call.body.value("options", nlohmann::json::object());
  const bool directory = !save && option_flag(options, "directory");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = option_text(options, "title");
  if (title.empty()) title = app.config().identity.name;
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
    if (fs::is_directory(start, ec)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else if (save) {
      const fs::path p(start);
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), job.release());
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  (*reply)->value("null");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(GtkApp& app, AppWindow& w, const BridgeCall& call, const Reply& reply) {
  const auto text = call_text(call, "text");
  if (!text) return reply->fail(text.error());
  const auto options = call.body.value("options", nlohmann::json::object());
  const std::string kind = option_text(options, "kind");
  const GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING
                                                                                      : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(app.toplevel_of(w.view), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_OK, "%s", text->c_str());
  std::string title = option_text(options, "title");
  if (title.empty()) title = app.config().identity.name;
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new Reply(reply));
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- opener, notifications, secrets ------------------------------------------

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    return err(text);
  }
  return {};
}

Status opener_call(GtkApp& app, const BridgeCall& call) {
  if (call.op == "opener.openUrl") {
    auto url = call_text(call, "url");
    if (!url) return err(url.error());
    if (!opener_url_allowed(*url)) return err("not allowed to open url " + *url);
    return launch_uri(*url);
  }
  auto path = call_text(call, "path");
  if (!path) return err(path.error());
  if (!app.snap_grants().contains(fs::path(*path))) return err(forbidden(*path));
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  if (uri == nullptr) return err(forbidden(*path));
  const std::string text = uri;
  g_free(uri);
  return launch_uri(text);
}

Result<std::string> secrets_call(GtkApp& app, const BridgeCall& call) {
  auto name = call_text(call, "name");
  if (!name) return name;
  if (!secret_name_allowed(*name)) return err("unknown secret " + *name);
  SecretStore& store = app.services().secrets;
  if (call.op == "secrets.get") {
    auto value = store.lookup(*name);
    if (!value) return err(value.error());
    return value->has_value() ? json_string(**value) : std::string("null");
  }
  if (call.op == "secrets.set") {
    auto value = call_text(call, "value");
    if (!value) return value;
    auto s = store.store(*name, *value);
    if (!s) return err(s.error());
    return std::string("null");
  }
  auto s = store.remove(*name);
  if (!s) return err(s.error());
  return std::string("null");
}

// ---- dispatch ----------------------------------------------------------------

void handle(GtkApp& app, AppWindow& w, const BridgeCall& call, const Reply& reply) {
  const PageFacilities& allowed = app.page_facilities();
  const std::string& op = call.op;
  if (op == "invoke") {
    auto cmd = call_text(call, "cmd");
    if (!cmd) return reply->fail(cmd.error());
    const auto it = call.body.find("args");
    const nlohmann::json args = it != call.body.end() ? *it : nlohmann::json::object();
    return reply->answer(app.run_command(*cmd, args));
  }
  if (op == "listen" || op == "unlisten") {
    auto event = call_text(call, "event");
    if (!event) return reply->fail(event.error());
    if (op == "listen") {
      w.listening.insert(*event);
    } else {
      w.listening.erase(*event);
    }
    return reply->value("null");
  }
  if (op == "emit") {
    auto event = call_text(call, "event");
    if (!event) return reply->fail(event.error());
    auto payload = call_text(call, "payload");
    app.deliver(*event, payload ? *payload : std::string("null"));
    return reply->value("null");
  }
  if (op.starts_with("dialog.") && allowed.dialogs) {
    if (op == "dialog.open") return file_dialog(app, w, call, reply, false);
    if (op == "dialog.save") return file_dialog(app, w, call, reply, true);
    if (op == "dialog.message") return message_dialog(app, w, call, reply);
  }
  if (op.starts_with("fs.") && allowed.file_access) return reply->answer(fs_call(app, call));
  if ((op == "opener.openUrl" || op == "opener.openPath") && allowed.opener) {
    return reply->answer(opener_call(app, call));
  }
  if (op == "notification.send" && allowed.notifications) {
    auto title = call_text(call, "title");
    auto body = call_text(call, "body");
    if (!title || !body) return reply->fail(title ? body.error() : title.error());
    return reply->answer(app.notifier().notify(*title, *body));
  }
  if (op == "secrets.get" || op == "secrets.set" || op == "secrets.delete") {
    return reply->answer(secrets_call(app, call));
  }
  reply->fail("not allowed: " + op);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply,
                           gpointer data) {
  auto& w = *static_cast<AppWindow*>(data);
  auto reply = std::make_shared<PendingReply>(raw_reply, jsc_value_get_context(value));
  // Only the program's own pages reach the back end.
  const char* uri = w.view != nullptr ? webkit_web_view_get_uri(w.view) : nullptr;
  if (uri == nullptr || !is_own_origin(uri)) {
    reply->fail("not allowed");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  auto call = parse_bridge_call(text != nullptr ? text : "");
  g_free(text);
  if (!call) {
    reply->fail(call.error());
    return TRUE;
  }
  handle(*w.app, w, *call, reply);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts without listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<AppWindow*>(data)->listening.clear();
}

}  // namespace

void attach_page_bridge(WebKitUserContentManager* manager, AppWindow& window) {
  const std::string source(framework_resource("bridge.js"));
  const gchar* allow[] = {"tavimor://localhost/*", nullptr};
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
