// SPDX-License-Identifier: BSD-2-Clause
// The tools never lose or fake a user's file: through the built binaries,
// each case of a table runs txw2dec or txw2mux against a folder holding
// files a user cares about and checks the exit status, the message, and that
// a refused run leaves the folder exactly as it was (hidden files included).
// Then the runs that must leave a part of their work: a failed write (a full
// file system), an interrupted run (SIGTERM), a failed frame among good ones.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/tools/frame_maker.h"
#include "tests/tools/tool_run.h"

namespace txw2::test {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder (hidden ones too): its mode and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    const std::vector<uint8_t> bytes = S_ISREG(info.st_mode) ? ReadFile(entry.path()) : std::vector<uint8_t>();
    entries[entry.path().filename()] = std::to_string(info.st_mode) + ":" + std::string(bytes.begin(), bytes.end());
  }
  return entries;
}

// Names in a folder that begin with a dot: what an interrupted write leaves.
std::vector<std::string> Hidden(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A folder made empty.
std::string CleanDir(const std::string& name) {
  const std::string dir = ScratchDir(name);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  return dir;
}

struct Fixture {
  std::string dir, avi, damaged, raw, rawDamaged, codestream;
  std::string error;
};

// A stream of `count` copies of one frame (`width` x `height` colour, two
// decomposition levels), the same with frame 1 damaged, and the raw frame.
Fixture MakeFixture(const std::string& name, int width, int height, int count) {
  Fixture f;
  MadeFrame made = MakeFrame(name, width, height, 3, "-n 3");
  if (!made.ok()) {
    f.error = made.error;
    return f;
  }
  f.dir = ScratchDir("safety_" + name);
  f.codestream = made.codestreamPath;
  f.avi = f.dir + "/s.avi";
  std::vector<std::string> args = {MuxToolPath(), "-y", "-q", "-o", f.avi};
  for (int i = 0; i < count; ++i) args.push_back(made.codestreamPath);
  ToolRun mux = RunTool(args, f.dir);
  if (mux.exitCode != 0) {
    f.error = "txw2mux: " + mux.err;
    return f;
  }
  // Frame 1: the second copy of the frame's bytes, its SOT spoilt.
  std::vector<uint8_t> avi = ReadFile(f.avi);
  if (count < 2) return f;
  auto first = std::search(avi.begin(), avi.end(), made.frame.begin(), made.frame.end());
  auto second = first == avi.end() ? first : std::search(first + 1, avi.end(), made.frame.begin(), made.frame.end());
  if (second == avi.end()) {
    f.error = "frame 1 not found in the stream";
    return f;
  }
  second[0] = 0;
  second[1] = 0;
  f.damaged = f.dir + "/damaged.avi";
  f.raw = f.dir + "/raw.txw2";
  f.rawDamaged = f.dir + "/raw_damaged.txw2";
  std::vector<uint8_t> spoilt = made.frame;
  spoilt[0] = spoilt[1] = 0;
  if (!WriteFile(f.damaged, avi) || !WriteFile(f.raw, made.frame) || !WriteFile(f.rawDamaged, spoilt)) {
    f.error = "cannot write the fixture";
  }
  return f;
}

// Refused runs leave the folder as it was: nothing new, nothing replaced,
// nothing hidden, modes kept.
TEST(FileSafety, RefusedRunsLeaveTheFolderAsItWas) {
  Fixture f = MakeFixture("refused", 40, 24, 3);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  const std::string out = CleanDir("safety_refused_out");
  // What the user has there: a good picture, a read-only one, an earlier run's frame.
  ToolRun good = RunTool({DecTool(), f.avi, "--frames", "0", "-q", "-o", out + "/frame.png"}, out);
  ASSERT_EQ(good.exitCode, 0) << good.err;
  ASSERT_TRUE(WriteFile(out + "/x01.png", {1, 2, 3}));
  ASSERT_TRUE(WriteFile(out + "/kept.rgb", {4, 5, 6}));
  ASSERT_TRUE(WriteFile(out + "/readonly.png", {7, 8, 9}));
  ASSERT_EQ(chmod((out + "/readonly.png").c_str(), 0444), 0);
  ASSERT_TRUE(WriteFile(out + "/x.mp4", {10}));
  std::remove((f.dir + "/stdout.bin").c_str());

  const std::string geometry[] = {"--width", "40", "--height", "24"};
  struct Case {
    std::vector<std::string> args;  // program first
    int exitCode;
    const char* message;
  };
  const std::string dec = DecTool(), mux = MuxToolPath();
  const Case cases[] = {
      // The scope against the first frame, before any output: no black pictures.
      {{dec, f.avi, "--reduce", "7", "-o", out + "/x%02d.png"},
       2,
       "--reduce 7: the frames have 2 decomposition levels (frame 0), so --reduce takes 0 to 2"},
      {{dec, f.avi, "--region", "39,0,2,2", "-o", out + "/x%02d.png"}, 2, "the region must lie inside the picture"},
      // A raw frame whose header disagrees with the geometry given: nothing opened.
      {{dec, f.raw, geometry[0], geometry[1], geometry[2], geometry[3], "--bpp", "8", "-o", out + "/frame.png"},
       1,
       "colour transform on, which needs three components"},
      // A raw frame that fails to decode does not replace the good picture.
      {{dec, f.rawDamaged, geometry[0], geometry[1], geometry[2], geometry[3], "-o", out + "/frame.png"},
       1,
       "frame 0: failed to decode (DEC_ERR"},
      {{dec, f.rawDamaged, geometry[0], geometry[1], geometry[2], geometry[3], "-o", out + "/kept.rgb"},
       1,
       "; not written"},
      {{dec, f.rawDamaged, geometry[0], geometry[1], geometry[2], geometry[3], "-o", out + "/new.png"},
       1,
       "; not written"},
      // -n names the first file it would replace, before anything is decoded.
      {{dec, f.avi, "-n", "-o", out + "/x%02d.png"}, 1, "x01.png exists; not overwritten (-n)"},
      {{dec, f.avi, "--frames", "0", "-n", "-o", out + "/frame.png"}, 1, "frame.png exists; not overwritten (-n)"},
      {{dec, f.avi, "-y", "-n", "-o", out + "/x%02d.png"}, 2, "-y (overwrite) and -n (never overwrite) together"},
      {{dec, f.avi, "--start-number", "3", "-o", out + "/one.png"}, 2, "--start-number numbers the files of an output"},
      {{dec, f.avi, "-f", "png", "-o", "-"}, 2, "-f png -o - writes one frame, the stream has 3"},
      {{dec, f.avi, "-f", "png", "-o", out + "/p.png"}, 2, "-f png is for standard output"},
      {{dec, f.avi, "-o", out + "/x.mp4"}, 2, "must end in .png"},
      // txw2mux: the name of another format is refused, -n kept, several
      // codestreams are no one frame.
      {{mux, "-o", out + "/x.mp4", f.codestream}, 2, "writes an AVI stream (.avi) or one raw TXW2 frame"},
      {{mux, "-o", out + "/x.png", f.codestream}, 2, "not .png"},
      {{mux, "-y", "-n", "-o", out + "/s.avi", f.codestream}, 2, "-y (overwrite) and -n (never overwrite) together"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const auto before = Snapshot(out);
    ToolRun run = RunTool(c.args, f.dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    EXPECT_TRUE(Snapshot(out) == before) << line << ": the folder changed\n" << run.err;
  }
  // -n for a stream: the existing frame file, named, nothing written.
  {
    ASSERT_TRUE(WriteFile(out + "/m.avi", {11}));
    const auto before = Snapshot(out);
    ToolRun run = RunTool({mux, "-n", "-o", out + "/m.avi", f.codestream}, f.dir);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("m.avi exists; not overwritten (-n)"), std::string::npos) << run.err;
    EXPECT_TRUE(Snapshot(out) == before);
  }
  // A file the user may not write is kept, as cp keeps it: run as an
  // ordinary user (root may write anything, and cp as root replaces it too).
  if (geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0) {
    const std::string shared = CleanDir("safety_refused_shared");
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_TRUE(WriteFile(shared + "/readonly.png", {7, 8, 9}));
    ASSERT_EQ(chown((shared + "/readonly.png").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((shared + "/readonly.png").c_str(), 0444), 0);
    const auto before = Snapshot(shared);
    ToolRun run = RunTool({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", dec, f.avi, "--frames", "0",
                           "-o", shared + "/readonly.png"},
                          f.dir);
    if (run.err.find("Permission denied") == std::string::npos && run.exitCode == 126) {
      GTEST_SKIP() << "the tools cannot run as an ordinary user here: " << run.err;
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("readonly.png: Permission denied; the file is kept"), std::string::npos) << run.err;
    EXPECT_TRUE(Snapshot(shared) == before);
  }
}

// What a run that succeeds, or fails part way by policy, leaves.
TEST(FileSafety, WhatARunLeaves) {
  Fixture f = MakeFixture("leaves", 40, 24, 3);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  const std::string out = CleanDir("safety_leaves_out");

  // A failed frame in a stream: written as the transform delivered it where
  // no file was, an existing file of its name kept.
  ASSERT_TRUE(WriteFile(out + "/d1.png", {1, 2, 3}));
  ToolRun damaged = RunTool({DecTool(), f.damaged, "-o", out + "/d%d.png"}, f.dir);
  EXPECT_EQ(damaged.exitCode, 1) << damaged.err;
  EXPECT_NE(damaged.err.find("frame 1: failed to decode (DEC_ERR"), std::string::npos) << damaged.err;
  EXPECT_NE(damaged.err.find("d1.png exists and is kept"), std::string::npos) << damaged.err;
  EXPECT_TRUE(ReadFile(out + "/d1.png") == std::vector<uint8_t>({1, 2, 3}));
  PngPicture picture;
  EXPECT_TRUE(ReadPng(out + "/d0.png", &picture));
  EXPECT_TRUE(ReadPng(out + "/d2.png", &picture));
  ToolRun fresh = RunTool({DecTool(), f.damaged, "--frames", "1:", "-o", out + "/e%d.png"}, f.dir);
  EXPECT_EQ(fresh.exitCode, 1) << fresh.err;
  EXPECT_NE(fresh.err.find("written as the transform delivered it"), std::string::npos) << fresh.err;
  EXPECT_TRUE(ReadPng(out + "/e1.png", &picture));
  // A whole-stream file of a run with a failed frame does not replace the one there.
  ASSERT_TRUE(WriteFile(out + "/all.rgb", {4, 5}));
  ToolRun whole = RunTool({DecTool(), f.damaged, "-o", out + "/all.rgb"}, f.dir);
  EXPECT_EQ(whole.exitCode, 1) << whole.err;
  EXPECT_NE(whole.err.find("all.rgb exists and is kept"), std::string::npos) << whole.err;
  EXPECT_TRUE(ReadFile(out + "/all.rgb") == std::vector<uint8_t>({4, 5}));

  // -y and the default replace a file the user may write; its mode stays.
  ASSERT_TRUE(WriteFile(out + "/mode.png", {1}));
  ASSERT_EQ(chmod((out + "/mode.png").c_str(), 0640), 0);
  for (const char* policy : {"-y", "-q"}) {
    ToolRun run = RunTool({DecTool(), f.avi, "--frames", "0", policy, "-o", out + "/mode.png"}, f.dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadPng(out + "/mode.png", &picture)) << policy;
    struct stat info {};
    ASSERT_EQ(stat((out + "/mode.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << policy;
  }

  // --start-number: the first file of the range gets N.
  ToolRun numbered =
      RunTool({DecTool(), f.avi, "--frames", "1:2", "--start-number", "7", "-o", out + "/n%d.png"}, f.dir);
  EXPECT_EQ(numbered.exitCode, 0) << numbered.err;
  EXPECT_TRUE(ReadPng(out + "/n7.png", &picture));
  EXPECT_TRUE(ReadPng(out + "/n8.png", &picture));
  EXPECT_FALSE(fs::exists(out + "/n1.png"));

  // One frame as PNG on standard output, the same picture as the file.
  ToolRun piped = RunTool({DecTool(), f.avi, "--frames", "2", "-f", "png", "-o", "-"}, f.dir);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_TRUE(WriteFile(out + "/piped.png", piped.out));
  PngPicture fromPipe, fromFile;
  ASSERT_TRUE(ReadPng(out + "/piped.png", &fromPipe));
  ASSERT_TRUE(ReadPng(out + "/d2.png", &fromFile));
  EXPECT_TRUE(fromPipe.samples == fromFile.samples);

  // The unnamed-file path and the temporary-name path leave the same: no hidden file.
  EXPECT_TRUE(Hidden(out).empty());
  ToolRun named = RunTool({"env", "TXW2_TMPFILE=0", DecTool(), f.avi, "-o", out + "/t%d.ppm"}, f.dir);
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_FALSE(ReadFile(out + "/t2.ppm").empty());
  EXPECT_TRUE(Hidden(out).empty());
}

// txw2mux takes every codestream of a file that holds several (FFmpeg's
// -c:v jpeg2000 -f rawvideo) as one frame each, in order.
constexpr uint8_t kSotMarker[] = {0xFF, 0x90};

TEST(FileSafety, MuxTakesEveryCodestreamOfAFile) {
  Fixture f = MakeFixture("several", 24, 16, 1);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  const std::string dir = CleanDir("safety_several_out");
  std::vector<uint8_t> three;
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> one = ReadFile(f.codestream);
    three.insert(three.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(WriteFile(dir + "/three.j2c", three));
  ToolRun run = RunTool({MuxToolPath(), "-o", dir + "/three.avi", dir + "/three.j2c"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("three.j2c: 3 codestreams, one frame each"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("three.avi: 3 frames"), std::string::npos) << run.err;
  ToolRun info = RunTool({InfoTool(), dir + "/three.avi"}, dir);
  EXPECT_NE(Text(info.out).find("frames: 3"), std::string::npos) << Text(info.out);
  ToolRun decoded = RunTool({DecTool(), dir + "/three.avi", "-o", "-"}, dir);
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_NE(decoded.err.find("3 decoded"), std::string::npos) << decoded.err;
  // Likewise when the tile-parts say Psot 0 (each runs to its codestream's EOC).
  std::vector<uint8_t> open = ReadFile(f.codestream);
  const auto sot = std::search(open.begin(), open.end(), std::begin(kSotMarker), std::end(kSotMarker));
  ASSERT_NE(sot, open.end());
  std::fill(sot + 6, sot + 10, uint8_t{0});
  std::vector<uint8_t> opens;
  for (int i = 0; i < 3; ++i) opens.insert(opens.end(), open.begin(), open.end());
  ASSERT_TRUE(WriteFile(dir + "/open.j2c", opens));
  ToolRun runOpen = RunTool({MuxToolPath(), "-o", dir + "/open.avi", dir + "/open.j2c"}, dir);
  ASSERT_EQ(runOpen.exitCode, 0) << runOpen.err;
  EXPECT_NE(runOpen.err.find("open.j2c: 3 codestreams, one frame each"), std::string::npos) << runOpen.err;
  ToolRun decodedOpen = RunTool({DecTool(), dir + "/open.avi", "-o", "-"}, dir);
  EXPECT_EQ(decodedOpen.exitCode, 0) << decodedOpen.err;
  EXPECT_TRUE(decodedOpen.out == decoded.out) << "frames of Psot 0 decode otherwise";
  // JP2 files back to back (FFmpeg's default for jpeg2000) likewise.
  const std::string picture = dir + "/in.ppm";
  ASSERT_TRUE(WriteFile(picture, TestPicture(24, 16, 3, 255)));
  std::string log;
  ASSERT_EQ(RunCommand(OpjCompress() + " -i " + Quote(picture) + " -o " + Quote(dir + "/one.jp2") + " -n 3 2>&1", &log),
            0)
      << log;
  std::vector<uint8_t> jp2s;
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> one = ReadFile(dir + "/one.jp2");
    jp2s.insert(jp2s.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(WriteFile(dir + "/two.jp2", jp2s));
  ToolRun boxed = RunTool({MuxToolPath(), "-o", dir + "/two.avi", dir + "/two.jp2"}, dir);
  ASSERT_EQ(boxed.exitCode, 0) << boxed.err;
  EXPECT_NE(boxed.err.find("two.jp2: 2 codestreams, one frame each"), std::string::npos) << boxed.err;
  // One frame cannot hold three, and bytes behind the last are said to be ignored.
  ToolRun single = RunTool({MuxToolPath(), "-o", dir + "/one.txw2", dir + "/three.j2c"}, dir);
  EXPECT_EQ(single.exitCode, 2);
  EXPECT_NE(single.err.find("holds 3 codestreams, a frame one"), std::string::npos) << single.err;
  EXPECT_FALSE(fs::exists(dir + "/one.txw2"));
  three.insert(three.end(), {0, 0, 0, 0});
  ASSERT_TRUE(WriteFile(dir + "/padded.j2c", three));
  ToolRun padded = RunTool({MuxToolPath(), "-o", dir + "/padded.avi", dir + "/padded.j2c"}, dir);
  EXPECT_EQ(padded.exitCode, 0) << padded.err;
  EXPECT_NE(padded.err.find("4 bytes after the last codestream are no codestream; ignored"), std::string::npos)
      << padded.err;
  // An extension no tool knows is written as a frame, with a word about it.
  ToolRun odd = RunTool({MuxToolPath(), "-o", dir + "/frame.xyz", f.codestream}, dir);
  EXPECT_EQ(odd.exitCode, 0) << odd.err;
  EXPECT_NE(odd.err.find("warning: -o " + dir + "/frame.xyz: .xyz is written as one raw TXW2 frame"), std::string::npos)
      << odd.err;
}

// The default thread budget is the processors the process may run on, and a
// scoped decode has it too.
TEST(FileSafety, ThreadBudgetFollowsTheAffinityMask) {
  if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset not installed";
  Fixture f = MakeFixture("budget", 40, 24, 1);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &mask)) ++first;
  ToolRun pinned = RunTool({"taskset", "-c", std::to_string(first), DecTool(), f.avi}, f.dir);
  EXPECT_EQ(pinned.exitCode, 0) << pinned.err;
  EXPECT_NE(pinned.err.find(" 1 thread)"), std::string::npos) << pinned.err;
  ToolRun scoped = RunTool({DecTool(), f.avi, "--reduce", "1", "--threads", "3"}, f.dir);
  EXPECT_EQ(scoped.exitCode, 0) << scoped.err;
  EXPECT_NE(scoped.err.find(" 3 threads)"), std::string::npos) << scoped.err;
}

// A write that fails part way (a full file system) stops the run: the
// pictures left are a run of frames from the first, the message says which,
// and nothing hidden or cut short remains.
TEST(FileSafety, FullFileSystemLeavesARunOfFrames) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Fixture f = MakeFixture("full", 96, 64, 12);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  const std::string small = CleanDir("safety_full_tmpfs");
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  ToolRun run = RunTool({DecTool(), f.avi, "--threads", "4", "-o", small + "/f%02d.ppm"}, f.dir);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(small)) names.push_back(entry.path().filename());
  umount2(small.c_str(), MNT_DETACH);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  ASSERT_FALSE(names.empty()) << "a 128 KiB file system holds four 18 KiB pictures: " << run.err;
  ASSERT_LT(names.size(), 12u);
  for (size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "f%02u.ppm", static_cast<unsigned>(i));
    EXPECT_EQ(names[i], expected) << "not a run of frames from the first";
  }
  char said[512];
  if (names.size() == 1) {
    std::snprintf(said, sizeof said, "frame 0 written (%s/f00.ppm), none after", small.c_str());
  } else {
    std::snprintf(said, sizeof said, "frames 0 to %zu written (", names.size() - 1);
  }
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
}

// SIGTERM in the middle of a run of pictures: the process ends by the
// signal, and no hidden partial file remains, by either way of writing.
TEST(FileSafety, TerminatedRunLeavesNoPartialFiles) {
  Fixture f = MakeFixture("signal", 64, 48, 8);
  if (f.error.find("opj_compress not found") != std::string::npos) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.error.empty()) << f.error;
  for (const char* unnamed : {"1", "0"}) {
    const std::string out = CleanDir(std::string("safety_signal_out") + unnamed);
    const std::string tool = DecTool(), pattern = out + "/f%d.png";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TXW2_TMPFILE", unnamed, 1);
      // Long enough to be caught at work: every frame decoded many times.
      execl(tool.c_str(), "txw2dec", f.avi.c_str(), "--repeat", "3000", "-q", "-o", pattern.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Signalled once it is writing (its first picture named), or after 5 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(out + "/f0.png") && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "TXW2_TMPFILE=" << unnamed << ": " << status;
    EXPECT_TRUE(Hidden(out).empty()) << "TXW2_TMPFILE=" << unnamed << ": " << Hidden(out).front();
    PngPicture picture;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
      EXPECT_TRUE(ReadPng(entry.path(), &picture)) << entry.path() << " is not a whole picture";
    }
  }
}

}  // namespace
}  // namespace txw2::test
