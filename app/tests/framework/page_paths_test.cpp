/*
 * Checks the path handling behind page requests: which built-in page a request gets, which file on
 * disk a /snap/ request names, and which content type goes with a name. Percent-decoding runs
 * through all of it, so the tests also fix how broken escapes, encoded slashes and NULs come out.
 */
#include "framework/page_paths.h"

#include <array>
#include <string_view>

#include <gtest/gtest.h>

namespace tavimor {
namespace {

constexpr std::array<std::string_view, 7> kFiles{"index.html", "main.js",     "styles.css", "overlay.html",
                                                 "overlay.js", "editor.html", "editor.js"};

// The name is tried as it stands, then with ".html", and a miss falls back to the main page. For
// "/overlay/" the slashes go first, "overlay" is no file, and "overlay.html" is served.
TEST(ResolvePage, FollowsTheLookupOrder) {
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/overlay", "overlay.html"},
      {"/overlay/", "overlay.html"},  // trailing "/" removed first
      {"/overlay.html", "overlay.html"},
      {"/main.js", "main.js"},
      {"/editor.js/", "editor.js"},
      {"/%6Fverlay.js", "overlay.js"},  // percent-decoded before the lookup
      {"/overlay%2Ejs", "overlay.js"},
      {"/nothing", "index.html"},  // unknown: the main page
      {"/overlay.js.map", "index.html"},
      {"/Overlay", "index.html"},  // names are case-sensitive
      {"//", "index.html"},
      {"/../index.html", "index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_page(c.request, kFiles), c.served) << "request " << c.request;
}

// With both "docs.html" and "docs/index.html" present the first wins; the folder's index is served
// when there is no "docs.html".
TEST(ResolvePage, TriesFolderIndexAfterHtml) {
  constexpr std::array<std::string_view, 3> files{"index.html", "docs/index.html", "docs.html"};
  EXPECT_EQ(resolve_page("/docs", files), "docs.html");
  constexpr std::array<std::string_view, 2> only_folder{"index.html", "docs/index.html"};
  EXPECT_EQ(resolve_page("/docs/", only_folder), "docs/index.html");
}

TEST(RequestPaths, NulRawOrEncodedIsRefused) {
  // The last entry needs its explicit length of 4, since a string_view made from the bare literal
  // would end at the NUL and hold just "/a".
  const std::string_view with_nul[] = {"/snap/%2Ftmp%2Fa.png%00.html", "/index.html%00", "/%00",
                                      std::string_view("/a\0b", 4)};
  for (const std::string_view path : with_nul) {
    EXPECT_TRUE(request_has_nul(path)) << path;
  }
  EXPECT_FALSE(request_has_nul("/snap/%2Ftmp%2Fa%2500.png"));  // an encoded "%", then "00"
  EXPECT_FALSE(snap_request_path("/snap/%2Ftmp%2Fa.png%00.html"));
  EXPECT_EQ(*snap_request_path("/snap/%2Ftmp%2Fa.png"), "/tmp/a.png");
}

// A "%" without two hex digits after it stays as text and decoding goes on behind it: "%zz%41"
// becomes "%zzA". A "+" is no space here, as it would be in form data.
TEST(PercentCoding, DecodesEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc%2fd"), "a b/c/d");
  EXPECT_EQ(percent_decode("%E2%80%94"), "\xE2\x80\x94");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("+"), "+");
}

// The slashes must be encoded as well, so that a whole file path fits into one segment of a
// request.
TEST(PercentCoding, EncodedPathRoundTrips) {
  const std::string path = "/home/Zoë/Pictures/Tavimor/2025-03/snap 1 #2?.png";
  const std::string encoded = percent_encode(path);
  EXPECT_EQ(encoded.find_first_of("/ #?"), std::string::npos);
  EXPECT_EQ(percent_decode(encoded), path);
}

// What follows "/snap/" is decoded and must then begin with "/". In "/snap//tmp/x.gif" the second
// slash already belongs to the path, which gives "/tmp/x.gif"; "relative.png" and an empty rest
// name nothing.
TEST(SnapRequestPath, NamesAbsolutePathsOnly) {
  EXPECT_EQ(snap_request_path("/snap/%2Fhome%2Fu%2Fa%20b.png"), "/home/u/a b.png");
  EXPECT_EQ(snap_request_path("/snap//tmp/x.gif"), "/tmp/x.gif");
  EXPECT_EQ(snap_request_path("/snap/relative.png"), std::nullopt);
  EXPECT_EQ(snap_request_path("/snap/"), std::nullopt);
  EXPECT_EQ(snap_request_path("/snapshot/%2Fetc%2Fpasswd"), std::nullopt);
  EXPECT_EQ(snap_request_path("/index.html"), std::nullopt);
}

// The type comes from the last extension of the last path component, in either case: "snap.PNG" is
// an image, "archive.tar.gz" goes by "gz", and the dot in "dir.png/file" belongs to a folder and
// doesn't count.
TEST(ContentType, FollowsTheExtension) {
  struct Case {
    std::string_view name;
    std::string_view type;
  };
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"main.js", "text/javascript; charset=utf-8"},
      {"styles.css", "text/css; charset=utf-8"},
      {"/home/u/snap.PNG", "image/png"},
      {"/home/u/a.b/snap.gif", "image/gif"},
      {"photo.jpeg", "image/jpeg"},
      {"README", "application/octet-stream"},
      {"/home/u/dir.png/file", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace tavimor
