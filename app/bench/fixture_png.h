#pragma once
// The benchmarks' pictures: the PNG fixtures of tests/fixtures, decoded.
#include <string>

#include "platform/image.h"

namespace tavimor::bench {

// The fixture `name` as RGBA; empty (0 x 0) when it cannot be read.
RgbaImage load_fixture_png(const std::string& name);

// desktop_1920x1080.png, decoded once.
const RgbaImage& desktop_fixture();

}  // namespace tavimor::bench
