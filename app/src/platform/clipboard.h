#pragma once
// The system clipboard: offers one item in several formats, best first.
#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace tavimor {

struct ClipboardFormat {
  std::string mime_type;  // e.g. "image/png"
  std::vector<uint8_t> bytes;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with these formats, in this order.
  virtual Status set(std::vector<ClipboardFormat> formats) = 0;
};

}  // namespace tavimor
