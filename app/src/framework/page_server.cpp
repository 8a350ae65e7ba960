// Answers requests on the program's origin: the embedded page files, and the
// snap files the back end has reported to the pages.
#include <exception>
#include <string>

#include <libsoup/soup.h>

#include "framework/bridge_files.h"
#include "framework/embedded_files.h"
#include "framework/gtk_app.h"
#include "framework/page_paths.h"
#include "framework/page_policy.h"

namespace tavimor {

namespace {

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body,
             const std::string& content_type, bool no_cache) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Snap files change on disk (the editor writes over them): never reuse an old copy.
  if (no_cache) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void refuse(WebKitURISchemeRequest* request, guint status, const char* reason) {
  GBytes* empty = g_bytes_new(nullptr, 0);
  respond(request, status, reason, empty, "text/plain; charset=utf-8", true);
  g_bytes_unref(empty);
}

void serve_snap(WebKitURISchemeRequest* request, GtkApp& app, const std::string& path) {
  if (!app.snap_grants().contains(path)) {
    refuse(request, 403, "Forbidden");
    return;
  }
  // Only regular files, bounded like the pages' file reads: a snap path that
  // has become a pipe must not hold the main loop.
  auto bytes = read_regular_file(path, kMaxFileReadBytes);
  if (!bytes) {
    refuse(request, 404, "Not Found");
    return;
  }
  auto* held = new std::string(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(held->data(), held->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  respond(request, 200, "OK", body, content_type_for(path), true);
  g_bytes_unref(body);
}

void serve_request(WebKitURISchemeRequest* request, GtkApp& app) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path != nullptr ? raw_path : "/";
  if (request_has_nul(path)) {
    refuse(request, 404, "Not Found");
    return;
  }
  if (auto snap = snap_request_path(path)) {
    serve_snap(request, app, *snap);
    return;
  }
  const std::string name = resolve_page(path, page_names());
  auto content = page_content(name);
  if (!content) {
    refuse(request, 404, "Not Found");
    return;
  }
  GBytes* body = g_bytes_new(content->data(), content->size());
  respond(request, 200, "OK", body, content_type_for(name), false);
  g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // Nothing may unwind into WebKit's callback.
  try {
    serve_request(request, *static_cast<GtkApp*>(data));
  } catch (const std::exception& e) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, GtkApp& app) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tavimor
