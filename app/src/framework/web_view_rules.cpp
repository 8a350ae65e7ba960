// How every web view treats its page: navigation stays on the program's
// origin, the link-click rule, native question boxes, permission requests and
// clipboard access.
#include <string>
#include <string_view>

#include "framework/bridge_protocol.h"
#include "framework/gtk_app.h"
#include "framework/page_policy.h"

namespace tavimor {

namespace {

void open_external(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) g_clear_error(&error);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& w = *static_cast<AppWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && is_own_origin(target)) return FALSE;  // the page's own navigation goes on

  if (w.app->page_facilities().link_click_rule &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    const guint mods = webkit_navigation_action_get_modifiers(action);
    LinkClick click;
    click.button = webkit_navigation_action_get_mouse_button(action);
    click.control = (mods & GDK_CONTROL_MASK) != 0;
    click.shift = (mods & GDK_SHIFT_MASK) != 0;
    click.alt = (mods & GDK_MOD1_MASK) != 0;
    click.super = (mods & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
    click.new_window = new_window;
    if (link_opens_externally(click, target)) open_external(target.c_str());
  }
  // No new windows, and no page from elsewhere.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto& w = *static_cast<AppWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_CONFIRM && type != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // A page's text is shown cut to a size that lays out at once.
  const std::string shown =
      dialog_text(webkit_script_dialog_get_message(dialog), kMaxDialogTextChars, kMaxDialogTextLines);
  GtkWidget* box = gtk_message_dialog_new(w.app->toplevel_of(view), GTK_DIALOG_MODAL,
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", shown.c_str());
  gtk_window_set_title(GTK_WINDOW(box), w.app->config().identity.name.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK ? TRUE : FALSE);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& w = *static_cast<AppWindow*>(data);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && w.app->page_facilities().notifications) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Pages may write the clipboard but never read it. The main page copies an
// upload's link once the upload has answered, well after the click that
// started it, and WebKit refuses a copy outside a user gesture unless scripts
// may reach the clipboard; that switch also lets execCommand('paste') and
// navigator.clipboard.read*() take the clipboard unasked, so the paste half is
// turned off again, and so is the paste button a read could otherwise offer
// on a click. A paste the user makes (Ctrl+V, the context menu) still works.
void clipboard_write_only(WebKitSettings* settings) {
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "DOMPasteAllowed" || id == "DOMPasteAccessRequests") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

void attach_view_rules(WebKitWebView* view, AppWindow& window) {
  clipboard_write_only(webkit_web_view_get_settings(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &window);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &window);
}

}  // namespace tavimor
