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

// Xvfb on a display number it picks itself; stopped when this goes.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char text[16] = {};
    ssize_t got = pid_ > 0 ? read(fds[0], text, sizeof text - 1) : 0;
    close(fds[0]);
    if (got > 0) display_ = ":" + std::to_string(std::atoi(text));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return display_; }  // empty when Xvfb did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(GstWindow, PlaybinShowsFrame24) {
  TXW2_REQUIRE_GSTREAMER();
  if (!HaveProgram("Xvfb") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "needs Xvfb and ffmpeg (x11grab)";
  GstElementFactory* ximagesink = gst_element_factory_find("ximagesink");
  if (ximagesink == nullptr) GTEST_SKIP() << "ximagesink is not installed";
  gst_object_unref(ximagesink);
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", display.name().c_str(), 1);
  // Xvfb names its display as it starts listening; the first connections
  // may still be refused for a moment.
  bool reachable = false;
  for (int attempt = 0; attempt < 50 && !reachable; ++attempt) {
    GstElement* probe = gst_element_factory_make("ximagesink", nullptr);
    reachable = gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    if (!reachable) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(reachable) << "no X connection to " << display.name();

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
  // The window is mapped and the prerolled frame drawn by now; give the
  // server a moment to finish drawing before it is read back.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string dir = ScratchDir("gst_window");
  const ToolRun grab = RunTool({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "320x180", "-i",
                                display.name() + "+0,0", "-frames:v", "1", "-y", dir + "/window.png"},
                               dir);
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

  PngPicture shot, want;
  ASSERT_TRUE(ReadPng(dir + "/window.png", &shot));
  ASSERT_TRUE(ReadPng(SourceDir() + "/samples/evening_glow_frame24.png", &want));
  ASSERT_EQ(want.width, 320);
  ASSERT_EQ(want.channels, 3);
  ASSERT_EQ(shot.width, 320);
  ASSERT_GE(shot.channels, 3);
  // RGB to the display's 24-bit visual is a byte shuffle in videoconvert; one
  // step of rounding is allowed.
  for (const auto& [x, y] : {std::pair{40, 30}, std::pair{160, 90}, std::pair{290, 160}}) {
    for (int c = 0; c < 3; ++c) {
      const int got = shot.samples[(static_cast<size_t>(y) * shot.width + x) * shot.channels + c];
      const int expected = want.samples[(static_cast<size_t>(y) * want.width + x) * want.channels + c];
      EXPECT_NEAR(got, expected, 1) << "at (" << x << ", " << y << ") channel " << c;
    }
  }
}

}  // namespace
}  // namespace txw2::test

#endif
