#pragma once
// A clipboard that takes nothing, for systems without a clipboard back end.
#include "platform/clipboard.h"

namespace tavimor {

class NullClipboard : public Clipboard {
 public:
  Status set(std::vector<ClipboardFormat>) override { return err("clipboard not available"); }
};

}  // namespace tavimor
