// The bridge's request handling without a desktop: bounds checked before a
// message is parsed, texts that are not UTF-8, and the file calls.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fakes/fake_services.h"
#include "framework/bridge_files.h"
#include "framework/bridge_protocol.h"
#include "util/json_text.h"
#include "util/utf8.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// U+FFFD in UTF-8, the character that takes the place of bytes that cannot be decoded.
const std::string kReplacement = "\xEF\xBF\xBD";

// nested(3) is "[[[]]]", three levels deep.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The answer is the deepest point reached, not the depth at the end. In the second case the outer
// object, the array, the inner object and its array make 4, and "c" only gets back to 2.
TEST(BridgeBounds, NestingIsMeasuredOutsideStrings) {
  struct Case {
    std::string text;
    int depth;
  };
  const Case cases[] = {
      {R"({"op":"x"})", 1},
      {R"({"a":[{"b":[]}],"c":{}})", 4},
      {R"({"s":"[[[[{{{{"})", 1},          // brackets inside a string
      {R"({"s":"\"[[[[\\"})", 1},          // escaped quotes do not end the string
      {R"({"s":"\\"}[[[)", 3},             // an escaped backslash does
      {"]]]]{", 1},                        // stray closers never go below zero
      {nested(64), 64},
  };
  for (const auto& c : cases) EXPECT_EQ(json_nesting_depth(c.text, 64), c.depth) << c.text;
  // One more than the limit stands for "too deep"; the count does not go on to 300000.
  EXPECT_EQ(json_nesting_depth(nested(300000), 64), 65);  // stops early
}

TEST(BridgeBounds, DeepMessagesAreRefusedBeforeTheParse) {
  // The outer object adds one level to `depth`, so 63 brackets make 64 levels and still pass,
  // while 64 make 65 and are refused.
  const auto message = [](int depth) { return R"({"op":"invoke","cmd":"get_history","args":)" + nested(depth) + "}"; };
  EXPECT_TRUE(parse_bridge_call(message(kMaxBridgeJsonDepth - 1)).ok());
  for (const int depth : {kMaxBridgeJsonDepth, 300000}) {
    const auto call = parse_bridge_call(message(depth));
    ASSERT_FALSE(call.ok()) << depth;
    EXPECT_EQ(call.error(), "malformed bridge message: nested more than 64 levels deep");
  }
}

TEST(BridgeBounds, TheLargestPageMessageFitsAndMoreIsRefused) {
  // save_edited with the largest image it accepts, as the editor sends it.
  std::string message = R"({"op":"invoke","cmd":"save_edited","args":{"path":"/home/someone/Pictures/Tavimor/2025-03/)"
                        R"(snap_2025-03-14_09-26-53-123.png","dataUrl":"data:image/png;base64,)";
  // Base64 turns 3 bytes into 4 characters, so 12582912 bytes become 16777216. That leaves about 4
  // MiB under the limit for the path and the rest of the message.
  message.append(12582912 / 3 * 4, 'A');
  message += "\"}}";
  ASSERT_LE(message.size(), kMaxBridgeMessageBytes);
  EXPECT_TRUE(parse_bridge_call(message).ok());

  std::string over = R"({"op":"invoke","x":")";
  // Filled to one byte below the limit; the two closing characters then bring it to one byte
  // above. The text is well-formed JSON, so its size is what gets it refused.
  over.append(kMaxBridgeMessageBytes - over.size() - 1, 'A');
  over += "\"}";
  ASSERT_EQ(over.size(), kMaxBridgeMessageBytes + 1);
  EXPECT_EQ(parse_bridge_call(over).error(),
            "malformed bridge message: 20971521 bytes, more than the 20971520 a message may have");
}

// bridge_error puts a "0" in front of the message. An empty message is replaced by one that names
// the call, bytes that are not UTF-8 are repaired, and valid text passes unchanged.
TEST(BridgeReplies, RejectionsAreNeverEmptyAndAlwaysUtf8) {
  EXPECT_EQ(bridge_error("fs.readTextFile", ""), "0`fs.readTextFile` failed");
  EXPECT_EQ(bridge_error("dialog.open", "/home/caf\xE9: gone"), "0/home/caf" + kReplacement + ": gone");
  EXPECT_EQ(bridge_error("x", "Zo\xC3\xAB"), "0Zo\xC3\xAB");
}

TEST(BridgeReplies, JsonTextOfAnyBytesParses) {
  // The inputs include a cut-off sequence and an encoded surrogate, neither of which is valid
  // UTF-8. The string with a NUL needs its length given, or it would end after "a".
  const std::string inputs[] = {"caf\xE9", "\xFF\xFE", "\xC3", std::string("a\0b", 3), "\xED\xA0\x80", "ok \xE2\x82\xAC"};
  for (const std::string& in : inputs) {
    // With exceptions turned off, text that does not parse yields a discarded value, which then
    // fails the string check instead of throwing.
    const auto parsed = nlohmann::json::parse(json_string(in), nullptr, false);
    ASSERT_TRUE(parsed.is_string()) << json_string(in);
    EXPECT_EQ(parsed.get<std::string>(), utf8_repair(in));
  }
}

// The bound counts characters, not bytes: six two-byte letters are cut after the fifth, at byte
// 10, never inside a letter. The ellipsis comes on top of the bound, and a text of exactly 5
// characters gets none.
TEST(DialogText, LongTextsAreCutOnCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  const Case cases[] = {
      {"short", "short"},
      {"abcdef", "abcde" + ellipsis},
      {"abcde", "abcde"},                                        // exactly the bound
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + ellipsis},
      {"a\nb\nc\nd", "a\nb\nc" + ellipsis},                      // three lines
      {"caf\xE9", "caf" + kReplacement},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_text(c.text, 5, 3), c.shown) << c.text;
  // Each "x" is one byte, so the size in bytes equals the character bound plus the three bytes of
  // the ellipsis.
  EXPECT_EQ(dialog_text(std::string(200000, 'x'), kMaxDialogTextChars, kMaxDialogTextLines).size(),
            kMaxDialogTextChars + ellipsis.size());
}

// A temp folder granted as a tree, with files the pages might be pointed at.
class FileCallTest : public ::testing::Test {
 protected:
  // The tree is the only grant, as `snaps` stays empty; a path outside the folder must therefore
  // be refused.
  void SetUp() override { scope.trees.push_back(dir.path()); }

  Result<std::string> run(const std::string& op, const fs::path& path) {
    return run_file_call(FileCall{op, path.string()}, scope, snaps);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // GoogleTest builds a new fixture for each test, so no test sees another's files or grants.
  fakes::TempDir dir;
  FileScope scope;
  SnapGrants snaps;
};

TEST_F(FileCallTest, NamesAndTextsThatAreNotUtf8ArriveAsReplacement) {
  write("caf\xE9.txt", "na\xEFve");
  write("plain.txt", "");
  const auto listing = run("fs.readDir", dir.path());
  ASSERT_TRUE(listing.ok()) << listing.error();
  const auto entries = nlohmann::json::parse(*listing);
  // Gathered in a set because a folder listing comes in no fixed order.
  std::set<std::string> names;
  for (const auto& e : entries) names.insert(e["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"caf" + kReplacement + ".txt", "plain.txt"}));

  // The file is asked for by its raw bytes; only the text in the reply is repaired.
  const auto text = run("fs.readTextFile", dir.path() / "caf\xE9.txt");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(nlohmann::json::parse(*text), "na" + kReplacement + "ve");
}

TEST_F(FileCallTest, OnlyRegularFilesAreRead) {
  const fs::path fifo = dir.path() / "pipe";
  // Opening a pipe for reading normally blocks until a writer appears, so a plain open would hang
  // this test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket_path = dir.path() / "sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path has to fit the fixed-size field. A longer one would be cut, and the socket would get
  // another name than the one asked for below.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  // Binding is enough to create the socket's file; nothing has to listen.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directory(dir.path() / "folder");
  struct Case {
    fs::path path;
    std::string kind;
  };
  const Case cases[] = {{fifo, "a named pipe"}, {socket_path, "a socket"}, {dir.path() / "folder", "a folder"}};
  for (const auto& c : cases) {
    for (const char* op : {"fs.readFile", "fs.readTextFile"}) {
      const auto r = run(op, c.path);  // a pipe without a writer must not wait
      ASSERT_FALSE(r.ok()) << op << " " << c.path;
      EXPECT_EQ(r.error(), c.path.string() + ": is " + c.kind + ", not a file that can be read");
    }
  }
  ::close(s);
  // Called directly, because run() would refuse /dev/null as outside the granted tree before
  // looking at its kind.
  EXPECT_EQ(read_regular_file("/dev/null", 10).error(), "/dev/null: is a device, not a file that can be read");
}

TEST_F(FileCallTest, FileSizeIsBoundedBeforeReading) {
  const fs::path p = write("eight.bin", "12345678");
  // The bound is inclusive: 8 bytes pass a limit of 8 and fail a limit of 7.
  EXPECT_EQ(*read_regular_file(p, 8), "12345678");
  EXPECT_EQ(read_regular_file(p, 7).error(), p.string() + ": 8 bytes, more than the 7 a file read may have");
  // A sparse file far above the bound is refused by its size, never allocated.
  const fs::path big = dir.path() / "big.bin";
  // Growing the file this way sets its size without writing data. 6 << 30 is 6442450944, which
  // needs the 64-bit literal.
  fs::resize_file(write("big.bin", ""), 6ull << 30);
  const auto r = run("fs.readFile", big);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), big.string() + ": 6442450944 bytes, more than the 134217728 a file read may have");
}

TEST_F(FileCallTest, RepliesAndRefusals) {
  const fs::path p = write("a.bin", std::string("\x00\xFF\x10", 3));
  // The bytes 00 FF 10 split into the 6-bit groups 0, 15, 60 and 16, which are "AP8Q" in base64.
  // The reply is JSON, hence the quotes.
  EXPECT_EQ(*run("fs.readFile", p), "\"AP8Q\"");
  EXPECT_EQ(*run("fs.exists", p), "true");
  EXPECT_EQ(*run("fs.exists", dir.path() / "absent"), "false");
  EXPECT_EQ(*run("fs.mkdir", dir.path() / "x"), "null");
  // The call leaves `recursive` unset, so making a folder that already exists is an error.
  EXPECT_TRUE(run("fs.mkdir", dir.path() / "x").error().starts_with((dir.path() / "x").string() + ": File exists"));
  // A C string would end at the NUL and name the real a.bin. The path is refused as a whole
  // instead, although the part before the NUL lies in the granted tree.
  const std::string with_nul = p.string() + std::string(1, '\0') + ".html";
  EXPECT_EQ(run("fs.readFile", with_nul).error(), "forbidden path: " + with_nul);
  EXPECT_EQ(run("fs.readFile", "/etc/passwd").error(), "forbidden path: /etc/passwd");
  const auto missing = run("fs.readFile", dir.path() / "absent");
  EXPECT_TRUE(missing.error().starts_with((dir.path() / "absent").string() + ": No such file")) << missing.error();
}

}  // namespace
}  // namespace tavimor
