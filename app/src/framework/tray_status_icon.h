#pragma once
// The tray icon as an XEmbed status icon with a right-click menu: what
// trays that do not speak StatusNotifierItem show.
#include "framework/facilities.h"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;

namespace tavimor {

// The name under which the icon's window can be found (its WM_CLASS instance).
inline constexpr const char* kTrayIconName = "tavimor-tray";

class StatusIconTray : public TrayIcon {
 public:
  explicit StatusIconTray(TrayOptions entry);
  ~StatusIconTray() override;
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

  const TrayOptions& entry() const { return spec_; }
  void popup_menu();
  // Whether a tray on the screen has taken the icon.
  bool embedded() const;

 private:
  TrayOptions spec_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace tavimor
