#pragma once
// A private virtual X server (Xvfb) for tests and benchmarks: started on a
// free display number, stopped with the object.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

using Display = struct _XDisplay;

namespace tavimor::testing {

class VirtualXServer {
 public:
  // A screen of width x height at `depth` bits (24 unless given); `extra`
  // goes on Xvfb's command line. display() is null when the server could not
  // be started.
  VirtualXServer(uint32_t width, uint32_t height, const std::vector<std::string>& extra = {}, int depth = 24);
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  Display* display() const { return display_; }
  const std::string& name() const { return name_; }  // ":N"
  // The opaque image becomes the root window's background, from the top left.
  void show(const RgbaImage& image);

 private:
  pid_t pid_ = -1;
  int depth_ = 24;
  std::string name_;
  Display* display_ = nullptr;
};

// Whether Xvfb is installed.
bool have_xvfb();

}  // namespace tavimor::testing
