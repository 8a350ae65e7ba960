#pragma once
// Replaces a file's whole content so that the file always holds either its
// earlier or its new content, and so that no half-written file is left
// behind, even when the process is killed meanwhile: the bytes go to an
// unnamed file in the same folder (O_TMPFILE), which gets a name only once it
// is complete and is then renamed over the file. Where the file system has no
// unnamed files, a named temporary file beside it is used instead. A kill
// while a named file exists (all along the write in that case; otherwise only
// between naming the new file and renaming it) leaves it behind until the
// next replace in that folder removes it. A missing file is created; a
// missing folder is not.
#include <cstdint>
#include <filesystem>
#include <span>

#include "util/result.h"

namespace tavimor {

// How the new content is first written.
enum class TempFile {
  unnamed_when_possible,  // O_TMPFILE, else a named file
  named,                  // always a named file (the way of file systems without O_TMPFILE)
};

// Fails with the system error text ("<message> (os error N)").
Status replace_file_contents(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                             TempFile temp = TempFile::unnamed_when_possible);

}  // namespace tavimor
