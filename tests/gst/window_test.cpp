// SPDX-License-Identifier: BSD-2-Clause
// A real window: playbin shows frame 24 of the sample through ximagesink on
// a virtual X display (Xvfb), and a screenshot of the window holds the
// colours of that frame's PNG. The screenshot is kept as
// scratch/gst_window/window.png in the build folder.
#include <gtest/gtest.h>

#if !defined(TXW2_HAVE_GSTREAMER) || defined(TXW2_SANITIZED)

TEST(GstWindow, NeedsGstreamer) {
  GTEST_SKIP() << "built without GStreamer, or sanitised (the X libraries and Xvfb are left out of those runs)";
}

#else

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/gst/gst_run.h"
#include "tests/tools/tool_run.h"

extern char** environ;

namespace txw2::test {
namespace {

// Xvfb on a display of its own; stopped when this goes. The display number
// is taken from the process id and moved on while Xvfb refuses it: X servers
// of other programs on this machine may hold low numbers, and their abstract
// sockets are seen from here even when their lock files are not. Xvfb does
// not reset when its last client leaves, which would refuse connections
// made while it resets.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
      const std::string name = ":" + std::to_string(300 + (getpid() * 7 + attempt * 131) % 3000);
      if (Start(name)) display_ = name;
    }
  }
  ~VirtualDisplay() { Stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return display_; }  // empty when no Xvfb started

 private:
  // Starts Xvfb on `name` and waits until ximagesink can connect to it.
  bool Start(const std::string& name) {
    std::vector<std::string> args = {"Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return false;
    setenv("DISPLAY", name.c_str(), 1);
    for (int wait = 0; wait < 100; ++wait) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // refused the display
        pid_ = -1;
        return false;
      }
      GstElement* probe = gst_element_factory_make("ximagesink", nullptr);
      const bool reachable = gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
      gst_element_set_state(probe, GST_STATE_NULL);
      gst_object_unref(probe);
      if (reachable) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stop();
    return false;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty when the screenshot holds the PNG's colours at three points; RGB to
// the display's 24-bit visual is a byte shuffle in videoconvert, and one step
// of rounding is allowed.
std::string ColourMismatch(const PngPicture& shot, const PngPicture& want) {
  for (const auto& [x, y] : {std::pair{40, 30}, std::pair{160, 90}, std::pair{290, 160}}) {
    for (int c = 0; c < 3; ++c) {
      const int got = shot.samples[(static_cast<size_t>(y) * shot.width + x) * shot.channels + c];
      const int expected = want.samples[(static_cast<size_t>(y) * want.width + x) * want.channels + c];
      if (std::abs(got - expected) > 1) {
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + ": " +
               std::to_string(got) + ", want " + std::to_string(expected);
      }
    }
  }
  return "";
}

TEST(GstWindow, PlaybinShowsFrame24) {
  TXW2_REQUIRE_GSTREAMER();
  if (!HaveProgram("Xvfb") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "needs Xvfb and ffmpeg (x11grab)";
  GstElementFactory* ximagesink = gst_element_factory_find("ximagesink");
  if (ximagesink == nullptr) GTEST_SKIP() << "ximagesink is not installed";
  gst_object_unref(ximagesink);
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start on a display ximagesink can reach";

  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
  ASSERT_NE(playbin, nullptr);
  ASSERT_NE(sink, nullptr);
  const std::string uri = FileUri(SourceDir() + "/samples/evening_glow.avi");
  g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, nullptr);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  bool shown = gst_element_get_state(playbin, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  shown = shown && gst_element_seek_simple(playbin, GST_FORMAT_TIME, flags, 24 * GST_SECOND / 24) &&
          gst_element_get_state(playbin, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  PngPicture want;
  ASSERT_TRUE(ReadPng(SourceDir() + "/samples/evening_glow_frame24.png", &want));
  ASSERT_EQ(want.width, 320);
  ASSERT_EQ(want.channels, 3);
  // The window is mapped and the prerolled frame handed to the server by now;
  // on a busy machine the server may draw it a little later, so the window is
  // read back until it holds the frame, a few times at most.
  const std::string dir = ScratchDir("gst_window");
  ToolRun grab;
  std::string mismatch = "no screenshot";
  for (int attempt = 0; shown && attempt < 10 && !mismatch.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    grab = RunTool({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "320x180", "-i",
                    display.name() + "+0,0", "-frames:v", "1", "-y", dir + "/window.png"},
                   dir);
    PngPicture shot;
    if (grab.exitCode != 0 || !ReadPng(dir + "/window.png", &shot) || shot.width != 320 || shot.channels < 3) {
      continue;
    }
    mismatch = ColourMismatch(shot, want);
  }
  std::string errors;
  if (!shown) {
    GstBus* bus = gst_element_get_bus(playbin);
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      errors += MessageText(message) + "\n";
      gst_message_unref(message);
    }
    gst_object_unref(bus);
  }
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  ASSERT_TRUE(shown) << "playbin did not preroll frame 24: " << errors;
  ASSERT_EQ(grab.exitCode, 0) << grab.err;
  EXPECT_EQ(mismatch, "");
}

}  // namespace
}  // namespace txw2::test

#endif
