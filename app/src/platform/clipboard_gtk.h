#pragma once
// The CLIPBOARD selection through GTK. The program owns the selection and
// serves each format from the GTK main loop until another client takes over.
#include "platform/clipboard.h"

namespace tavimor {

class ClipboardGtk : public Clipboard {
 public:
  // Call on the GTK main thread, after GTK has opened the display.
  Status set(std::vector<ClipboardFormat> formats) override;
};

}  // namespace tavimor
