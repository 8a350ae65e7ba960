/*
 * Checks the pages and resources built into the program: a page must decompress to the exact bytes
 * of its file in TAVIMOR_PAGES_DIR, and an unknown name must give no content.
 */
#include "framework/embedded_files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tavimor {
namespace {

// Binary mode keeps the bytes as they lie on disk. A file that can't be opened reads as an empty
// string.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedPages, EachServedFileDecompressesToTheBuiltPage) {
  ASSERT_EQ(page_names().size(), 7U);
  for (const auto name : page_names()) {
    const auto content = page_content(name);
    ASSERT_TRUE(content.has_value()) << name;
    EXPECT_EQ(*content, read(std::string(TAVIMOR_PAGES_DIR) + "/" + std::string(name))) << name;
  }
  for (const auto& f : compressed_pages()) {
    EXPECT_LT(f.size, read(std::string(TAVIMOR_PAGES_DIR) + "/" + std::string(f.name)).size()) << f.name;
  }
  EXPECT_EQ(page_content("missing.html"), std::nullopt);
}

TEST(EmbeddedResources, BridgeScriptAndIcon) {
  EXPECT_NE(framework_resource("bridge.js").find("__TAVIMOR__"), std::string_view::npos);
  // The hex escape stops at P, which is no hex digit, so these are the four bytes that open a PNG
  // file.
  EXPECT_TRUE(framework_resource("icon.png").starts_with("\x89PNG"));
  EXPECT_TRUE(framework_resource("nothing").empty());
}

}  // namespace
}  // namespace tavimor
