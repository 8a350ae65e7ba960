// The entry as a desktop reads it: GLib's key-file and command-line parsing.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fakes/fake_services.h"
#include "framework/autostart_xdg.h"

namespace tavimor {
namespace {

// Takes each path through the whole chain: entry_text writes it, GLib undoes the key-file escapes,
// the shell parser undoes the quoting, and "%%" shrinks to "%". The result must equal the path
// that went in, including its quotes, tab and line break.
TEST(AutostartEntry, DesktopReadsBackTheExactProgramPath) {
  fakes::TempDir tmp;
  const char* paths[] = {
      "/usr/bin/tavimor",
      "/opt/my apps/tavimor",
      "/odd/\"quote\" `tick` $HOME \\back\\slash %f 100%/tab\there/line\nbreak/tavimor",
      "/unicode/Bilder – Screenshots/tavimor",
  };
  for (const char* path : paths) {
    const auto file = tmp.path() / "Tavimor.desktop";
    // The temporary stream closes at the end of this statement, so GLib reads a complete file.
    // Truncating matters because each round reuses the name.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << entry_text(path);
    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr)) << path;
    gchar* name = g_key_file_get_string(entry, "Desktop Entry", "Name", nullptr);
    EXPECT_STREQ(name, "Tavimor");
    gchar* icon = g_key_file_get_string(entry, "Desktop Entry", "Icon", nullptr);
    EXPECT_STREQ(icon, "com.tavimor.app");  // the installed theme icon
    g_free(icon);
    // The freedesktop validator accepts the entry (hints aside).
    const std::string validate = "desktop-file-validate --no-hints '" + file.native() + "' 2>&1";
    std::string report;
    // Stays -1 if the validator cannot be started, which fails the check below.
    int status = -1;
    if (FILE* out = ::popen(validate.c_str(), "r"); out != nullptr) {
      char buf[512];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) report.append(buf, n);
      status = ::pclose(out);
    }
    EXPECT_EQ(status, 0) << path << "\n" << report;
    gchar* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    // The launcher splits the line like a shell does, then turns "%%" into "%".
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    // Blanks inside the path must not split it, and the blank that ends the line must not add an
    // empty argument.
    ASSERT_EQ(g_strv_length(argv), 1U) << exec;
    std::string arg = argv[0];
    // Searching on from `at + 1` skips the "%" that was kept, so "%%%%" becomes "%%" and not "%".
    for (size_t at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1)) arg.erase(at, 1);
    EXPECT_EQ(arg, path);
    g_strfreev(argv);
    g_free(exec);
    g_free(name);
    g_key_file_free(entry);
  }
}

}  // namespace
}  // namespace tavimor
