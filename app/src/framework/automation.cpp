// Test builds only: a socket in the user's runtime folder (mode 0600) through
// which end-to-end tests drive the pages. One JSON request per connection,
// one JSON line back:
//   {"op":"invoke","cmd":NAME,"args":{...},"window":"main"}
//       runs the command through that window's page bridge, exactly as the
//       page would: {"ok":true,"value":...} or {"ok":false,"error":TEXT}
//   {"op":"eval","window":"main","script":BODY}
//       runs BODY as an async function in the page: {"ok":true,"value":...}
//   {"op":"windows"}  {"ok":true,"value":{"main":{"exists":..,"visible":..},..}}
//   {"op":"events"}   keeps the connection and writes every event sent to the
//                     pages as {"event":NAME,"payload":...}, one per line
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gio/gunixsocketaddress.h>

#include "framework/gtk_app.h"

namespace tavimor {

namespace {

constexpr const char* kSocketName = "tavimor-automation.sock";

// Runs `script` in the page with `cmd` and `args` in scope; the script
// answers the JSON text of {"ok":..., "value"/"error":...}.
constexpr const char* kInvokeScript = R"(
try {
  const v = await window.__TAVIMOR__.invoke(cmd, JSON.parse(args));
  return JSON.stringify({ ok: true, value: v === undefined ? null : v });
} catch (e) {
  return JSON.stringify({ ok: false, error: typeof e === 'string' ? e : String(e && e.message || e) });
})";

// `%s` marks where run_in_page pastes the request's script, so "return 1 + 1" becomes the body of
// an inner async function and answers {"ok":true,"value":2}. JSON.stringify leaves out members
// that are undefined, so a script that returns nothing is given null to keep `value` in the reply.
constexpr const char* kEvalScript = R"(
try {
  const v = await (async () => { %s })();
  return JSON.stringify({ ok: true, value: v === undefined ? null : v });
} catch (e) {
  return JSON.stringify({ ok: false, error: String(e && e.message || e) });
})";

// State shared by the socket callbacks and the event hook. Each pointer in `subscribers` owns one
// reference to its connection, which broadcast gives up when a write to it fails.
struct Automation {
  GtkApp* app = nullptr;
  GSocketService* service = nullptr;
  std::vector<GSocketConnection*> subscribers;
};

// Writes synchronously, so the caller waits until the whole line is out or the write fails. The
// result is how broadcast notices that a subscriber has gone.
bool write_line(GSocketConnection* connection, const std::string& text) {
  const std::string line = text + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  return g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr) != FALSE;
}

// Ends a request: sends the reply, closes the stream and drops the reference taken in on_incoming.
// The connection must not be used afterwards, so callers return straight after it.
void finish(GSocketConnection* connection, const std::string& text) {
  write_line(connection, text);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
}

std::string failure(const std::string& text) { return nlohmann::json{{"ok", false}, {"error", text}}.dump(); }

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<GSocketConnection*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // The scripts catch what the page throws and return it as JSON, so a null value means the call
  // itself failed, for example because an eval body does not parse.
  if (value == nullptr) {
    finish(connection, failure(error != nullptr ? error->message : "script failed"));
    g_clear_error(&error);
    return;
  }
  // The script has already made its reply with JSON.stringify, so the text goes out as it is;
  // encoding it again would wrap it in quotes.
  gchar* text = jsc_value_to_string(value);
  finish(connection, text != nullptr ? text : failure("no result"));
  g_free(text);
  g_object_unref(value);
}

// Replies later: the connection travels as the callback's data and on_script_done finishes it.
// Only the missing-window case is answered here, before the dictionary is set up.
void run_in_page(Automation& a, GSocketConnection* connection, const nlohmann::json& request) {
  const std::string label = request.value("window", "main");
  AppWindow* w = a.app->find(label);
  if (w == nullptr || w->view == nullptr) return finish(connection, failure("window not found: " + label));
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  std::string body;
  if (request.value("op", "") == "invoke") {
    body = kInvokeScript;
    // `cmd` and `args` reach the page as function arguments, not as pasted source, so quotes in
    // them need no escaping. `args` is sent as JSON text because kInvokeScript parses it again.
    g_variant_dict_insert(&dict, "cmd", "s", request.value("cmd", "").c_str());
    g_variant_dict_insert(&dict, "args", "s", request.value("args", nlohmann::json::object()).dump().c_str());
  } else {
    const std::string script = request.value("script", "");
    body = kEvalScript;
    // A plain replacement of the two marker characters, not printf formatting, so percent signs
    // inside the script are left alone.
    body.replace(body.find("%s"), 2, script);
  }
  webkit_web_view_call_async_javascript_function(w->view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr,
                                                 nullptr, nullptr, &on_script_done, connection);
}

void handle(Automation& a, GSocketConnection* connection, const std::string& line) {
  // With exceptions off, bad JSON gives a discarded value, which is answered as a malformed
  // request.
  const auto request = nlohmann::json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return finish(connection, failure("malformed request"));
  const std::string op = request.value("op", "");
  if (op == "invoke" || op == "eval") return run_in_page(a, connection, request);
  if (op == "windows") {
    nlohmann::json windows = nlohmann::json::object();
    // The labels come from the configuration, not from the windows that are open, so a configured
    // window that does not exist is still listed, with `exists` false.
    for (const auto& entry : a.app->config().windows) {
      windows[entry.label] = {{"exists", a.app->has_window(entry.label)},
                             {"visible", a.app->window_visible(entry.label)}};
    }
    return finish(connection, nlohmann::json{{"ok", true}, {"value", windows}}.dump());
  }
  // This connection is not finished after the greeting: the subscriber list takes over its
  // reference, and broadcast writes to it from then on.
  if (op == "events") {
    if (write_line(connection, nlohmann::json{{"ok", true}}.dump())) a.subscribers.push_back(connection);
    return;
  }
  finish(connection, failure("unknown op " + op));
}

// What one pending read needs. It is allocated in on_incoming and freed by on_line, which runs
// once for each read.
struct Reading {
  Automation* automation;
  GSocketConnection* connection;
  GDataInputStream* in;
};

void on_line(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> r(static_cast<Reading*>(data));
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(r->in, result, &length, nullptr);
  g_object_unref(r->in);
  // Null stands both for a read error and for a peer that closed without sending anything.
  if (line == nullptr) {
    finish(r->connection, failure("no request"));
    return;
  }
  const std::string text(line, length);
  g_free(line);
  handle(*r->automation, r->connection, text);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  // The signal lends the connection only for the length of the handler, so a reference is taken to
  // keep it alive through the asynchronous read and the reply.
  auto* r = new Reading{static_cast<Automation*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)), nullptr};
  r->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_data_input_stream_read_line_async(r->in, G_PRIORITY_DEFAULT, nullptr, &on_line, r);
  return TRUE;
}

void broadcast(Automation& a, std::string_view event, const std::string& payload) {
  // A still's payload is megabytes: read and written again only for someone.
  if (a.subscribers.empty()) return;
  // Parsed so that the payload is nested as a value: {"n":1} arrives as an object, not as a quoted
  // string. Text that is not JSON is sent as null, so the event itself still gets through.
  auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (parsed.is_discarded()) parsed = nullptr;
  const std::string line = nlohmann::json{{"event", std::string(event)}, {"payload", parsed}}.dump();
  // The list is rebuilt with the connections that took the line; one that failed is released and
  // left out, so it is not tried again.
  std::vector<GSocketConnection*> kept;
  for (GSocketConnection* c : a.subscribers) {
    if (write_line(c, line)) {
      kept.push_back(c);
    } else {
      g_object_unref(c);
    }
  }
  a.subscribers = std::move(kept);
}

}  // namespace

void start_automation(GtkApp& app) {
  static Automation automation;  // lives as long as the process
  automation.app = &app;
  // A socket file left by an earlier run would make the bind fail, so the path is cleared first.
  const std::string path = (std::filesystem::path(g_get_user_runtime_dir()) / kSocketName).string();
  ::unlink(path.c_str());
  automation.service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  // Binding creates the socket file, so the mask is narrowed beforehand; otherwise others might
  // reach it in the moment before chmod. The mask belongs to the whole process and is put back
  // right after.
  const mode_t old_mask = ::umask(0077);
  GError* error = nullptr;
  const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(automation.service), address, G_SOCKET_TYPE_STREAM,
                                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  ::umask(old_mask);
  g_object_unref(address);
  // Without a socket the program carries on: the service is not started and the event hook is left
  // unset.
  if (!ok) {
    g_printerr("automation socket %s: %s\n", path.c_str(), error != nullptr ? error->message : "failed");
    g_clear_error(&error);
    return;
  }
  ::chmod(path.c_str(), 0600);
  g_signal_connect(automation.service, "incoming", G_CALLBACK(&on_incoming), &automation);
  g_socket_service_start(automation.service);
  // `automation` is static, so the lambda uses it without a capture and it outlives this function.
  app.on_event_sent = [](std::string_view event, const std::string& payload) {
    broadcast(automation, event, payload);
  };
}

}  // namespace tavimor
