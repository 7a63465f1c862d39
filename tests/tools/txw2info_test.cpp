// SPDX-License-Identifier: BSD-2-Clause
// txw2info through its binary: streams, frames of streams, raw frames and
// codestreams, as text and as JSON; bad input gets a message and an exit
// status, never a crash.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/tools/frame_maker.h"
#include "tests/tools/tool_run.h"

namespace txw2::test {
namespace {

TEST(Txw2Info, ShowsStreamsFramesAndCodestreams) {
  if (OpjCompress().empty()) GTEST_SKIP() << "opj_compress not installed";
  const std::string dir = ScratchDir("txw2info");
  ASSERT_TRUE(WriteFile(dir + "/in.pgm", TestPicture(40, 24, 1, 255)));
  ASSERT_TRUE(WriteFile(dir + "/in.ppm", TestPicture(48, 32, 3, 255)));
  std::string log;
  const std::string options[] = {
      "-i %/in.pgm -o %/a.j2k -n 3",
      "-i %/in.pgm -o %/b.j2k -n 2 -SOP -EPH -p RPCL -r 20,5",
      "-i %/in.ppm -o %/poc.j2k -n 3 -POC T1=0,0,1,4,3,CPRL -ROI c=0,U=3 -b 16,16 -c [32,32],[16,16]",
      "-i %/in.pgm -o %/tiled.j2k -t 16,16 -n 2",
  };
  for (std::string args : options) {
    for (size_t at; (at = args.find('%')) != std::string::npos;) args.replace(at, 1, dir);
    ASSERT_EQ(RunCommand(OpjCompress() + " " + args + " 2>&1", &log), 0) << log;
  }
  ASSERT_EQ(
      RunCommand(MuxTool() + " --fps 30000/1001 -o " + dir + "/s.avi " + dir + "/a.j2k " + dir + "/b.j2k 2>&1", &log),
      0)
      << log;
  ASSERT_EQ(
      RunCommand(MuxTool() + " -o " + dir + "/raw.txw2 --descriptor-out " + dir + "/raw.desc " + dir + "/b.j2k 2>&1",
                 &log),
      0)
      << log;
  // Its COM segment twice: a header may repeat a marker.
  std::vector<uint8_t> twice = ReadFile(dir + "/poc.j2k");
  const uint8_t com[] = {0xFF, 0x64};
  const auto comment = std::search(twice.begin(), twice.end(), std::begin(com), std::end(com));
  ASSERT_NE(comment, twice.end());
  const size_t commentLength = 2 + (size_t{comment[2]} << 8 | comment[3]);
  const std::vector<uint8_t> segment(comment, comment + commentLength);
  twice.insert(twice.begin() + (comment - twice.begin()), segment.begin(), segment.end());
  ASSERT_TRUE(WriteFile(dir + "/twice.j2k", twice));
  ASSERT_TRUE(WriteFile(dir + "/junk.bin", std::vector<uint8_t>(100, 0x41)));
  // A PNG larger than the first chunk the reader looks at: its size is the file's.
  std::vector<uint8_t> png(200000, 0x55);
  std::memcpy(png.data(), "\x89PNG\r\n\x1a\n", 8);
  ASSERT_TRUE(WriteFile(dir + "/pic.png", png));

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<const char*> fragments;  // in standard output, or standard error for a failure
  };
  const Case cases[] = {
      {{dir + "/s.avi"},
       0,
       {"frames: 2", "width: 40", "bits per pixel: 8", "frame rate: 30000/1001", "duration seconds: 0.067",
        "frame bytes:", "median:", "quantisation selector: 0"}},
      {{dir + "/s.avi", "--frame", "1"},
       0,
       {"index: 1", "progression order: RPCL", "SOP: true", "EPH: true", "layers: 2", "decomposition levels: 1",
        "result: DEC_OK"}},
      {{dir + "/s.avi", "--frame", "2"}, 2, {"the stream has 2 frames"}},
      {{dir + "/s.avi", "--frame", "-1"}, 2, {"--frame needs a frame index: a whole number from 0"}},
      {{dir + "/s.avi", "--frames"},
       0,
       {"frame table:", "- index: 0, offset: ", "time: 0.000, result: DEC_OK",
        "- index: 1, offset: ", "time: 0.033, result: DEC_OK"}},
      {{dir + "/s.avi", "--frames", "--frame", "0"}, 2, {"--frames lists every frame"}},
      {{dir + "/a.j2k", "--frames"}, 2, {"--frames is for an AVI stream"}},
      // Every band's step: LL, then HL, LH, HH from the coarsest level to level 1.
      {{dir + "/a.j2k"},
       0,
       {"step values: 7", "- band: LL, exponent: ", "- band: HL 2, exponent: ", "- band: HH 1, exponent: "}},
      {{dir + "/pic.png"}, 3, {"bytes: 200000", "a PNG picture: not a codestream"}},
      {{dir + "/raw.txw2", "--descriptor", dir + "/raw.desc"}, 0, {"SOP markers: ", "result: DEC_OK"}},
      {{dir + "/raw.txw2"}, 0, {"tile-part count: 1", "decode: not run"}},
      {{dir + "/poc.j2k"},
       0,
       {"SIZ:", "tiles: 1", "POC:", "CPRL: resolutions 0-4, components 0-3, layers to 1", "ROI shift: 3",
        "code-block size: 16 x 16", "precincts (lowest resolution first):", "colour transform: true",
        "as a frame:", "result: DEC_OK"}},
      {{dir + "/tiled.j2k"}, 3, {"tiles: 6", "tile-part count: 6", "refused: more than one tile"}},
      {{dir + "/junk.bin"}, 3, {"neither SOC nor SOT"}},
      {{"/dev/zero", "--width", "64", "--height", "64"}, 3, {"neither SOC nor SOT"}},
      {{dir}, 3, {"is a directory"}},
      {{dir + "/missing.avi"}, 3, {"cannot read"}},
      {{}, 2, {"no input"}},
      {{dir + "/s.avi", "--bogus"}, 2, {"unknown option --bogus"}},
      {{dir + "/a.j2k", "--frame", "0"}, 2, {"--frame is for an AVI stream"}},
      {{dir + "/raw.txw2", "--width", "40"}, 2, {"--width and --height go together"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {InfoTool()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ToolRun run = RunTool(args, dir);
    const std::string out(run.out.begin(), run.out.end());
    EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << out << run.err;
    for (const char* fragment : c.fragments) {
      EXPECT_TRUE(out.find(fragment) != std::string::npos || run.err.find(fragment) != std::string::npos)
          << line << ": no \"" << fragment << "\" in\n"
          << out << run.err;
    }
  }

  // JSON: one object with the same facts, parseable where python3 is at hand.
  ToolRun json = RunTool({InfoTool(), "--json", dir + "/s.avi", "--frame", "1"}, dir);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::string text(json.out.begin(), json.out.end());
  EXPECT_EQ(text.find("{\n"), 0u) << text;
  EXPECT_NE(text.find("\"sop\": true"), std::string::npos) << text;
  EXPECT_NE(text.find("\"result\": \"DEC_OK\""), std::string::npos) << text;
  if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("python3 -m json.tool " + Quote(dir + "/stdout.bin") + " >/dev/null").c_str()), 0) << text;
    // Every key of a stream's frame table and a codestream's bands is
    // snake_case, and no object repeats one (a repeatable segment is a list
    // of them even when there is one).
    const std::string keys =
        "import json, re, sys\n"
        "def unique(pairs):\n"
        "    names = [k for k, _ in pairs]\n"
        "    assert len(names) == len(set(names)), names\n"
        "    return dict(pairs)\n"
        "def walk(v):\n"
        "    if isinstance(v, dict):\n"
        "        for k, x in v.items():\n"
        "            assert re.fullmatch('[a-z0-9_]+', k), k\n"
        "            walk(x)\n"
        "    elif isinstance(v, list):\n"
        "        for x in v: walk(x)\n"
        "report = json.load(open(sys.argv[1]), object_pairs_hook=unique)\n"
        "walk(report)\n"
        "if len(sys.argv) > 2:\n"
        "    assert len(report['main_header']['com']) == int(sys.argv[2]), report['main_header']\n"
        "    assert isinstance(report['main_header']['rgn'], list), report['main_header']\n"
        "    assert isinstance(report['main_header']['siz'], dict), report['main_header']\n";
    ASSERT_TRUE(WriteFile(dir + "/keys.py", std::vector<uint8_t>(keys.begin(), keys.end())));
    const struct {
      std::vector<std::string> args;
      const char* comments;  // COM segments of the main header to find, if any
    } inputs[] = {{{dir + "/s.avi", "--frames"}, ""}, {{dir + "/poc.j2k"}, " 1"}, {{dir + "/twice.j2k"}, " 2"}};
    for (const auto& input : inputs) {
      std::vector<std::string> command = {InfoTool(), "--json"};
      command.insert(command.end(), input.args.begin(), input.args.end());
      ToolRun keyed = RunTool(command, dir);
      ASSERT_EQ(keyed.exitCode, 0) << keyed.err;
      EXPECT_EQ(std::system(
                    ("python3 " + Quote(dir + "/keys.py") + " " + Quote(dir + "/stdout.bin") + input.comments).c_str()),
                0)
          << std::string(keyed.out.begin(), keyed.out.end());
    }
  }
  // The frame table's offsets are where each frame's bytes lie in the file.
  ToolRun table = RunTool({InfoTool(), dir + "/s.avi", "--frames"}, dir);
  const std::string listed(table.out.begin(), table.out.end());
  const std::vector<uint8_t> avi = ReadFile(dir + "/s.avi");
  for (const char* entry : {"- index: 0, offset: ", "- index: 1, offset: "}) {
    const size_t at = listed.find(entry);
    ASSERT_NE(at, std::string::npos) << listed;
    const size_t offset = std::strtoull(listed.c_str() + at + std::strlen(entry), nullptr, 10);
    ASSERT_LT(offset + 1, avi.size());
    EXPECT_EQ(avi[offset], 0xFF);
    EXPECT_EQ(avi[offset + 1], 0x90) << "no SOT at the offset of " << entry;
  }
}

// The report without the line naming the input (which differs by how it
// came) and the decode's milliseconds (which differ from run to run).
std::string Steady(const std::vector<uint8_t>& out) {
  std::string text(out.begin(), out.end());
  for (const char* line : {"  file: ", "  milliseconds: "}) {
    const size_t at = text.find(line);
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  }
  return text;
}

// Every input is opened and read once: through a FIFO (a writer waiting for
// the reader), a pipe opened by name, or a pipe on standard input, a stream
// or a raw frame says what it says of the file. Each run has a time limit.
TEST(Txw2Info, ReadsFifosAndPipesAsFiles) {
  const std::string dir = ScratchDir("txw2info_fifo");
  const std::string avi = SourceDir() + "/samples/evening_glow.avi";
  const std::string frame = ConformanceDir() + "/p0_04.j2k";
  const std::vector<uint8_t> aviBytes = ReadFile(avi), frameBytes = ReadFile(frame);
  ASSERT_FALSE(aviBytes.empty()) << avi;
  if (frameBytes.empty()) GTEST_SKIP() << frame << " is missing";
  const std::string timeout = "timeout 30 ";
  for (const auto& input : {std::pair{avi, aviBytes}, std::pair{frame, frameBytes}}) {
    const ToolRun file = RunTool({InfoTool(), input.first}, dir);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    {
      FifoFeeder feeder(dir + "/in.fifo", input.second);
      ASSERT_TRUE(feeder.made());
      const ToolRun fifo = RunTool({"timeout", "30", InfoTool(), dir + "/in.fifo"}, dir);
      EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
      EXPECT_EQ(Steady(fifo.out), Steady(file.out)) << "a FIFO";
    }
    for (const char* name : {"/dev/stdin", "-"}) {
      std::string log;
      EXPECT_EQ(RunCommand("cat " + Quote(input.first) + " | " + timeout + Quote(InfoTool()) + " " + name + " >" +
                               Quote(dir + "/piped.txt") + " 2>&1",
                           &log),
                0)
          << name;
      EXPECT_EQ(Steady(ReadFile(dir + "/piped.txt")), Steady(file.out)) << name;
    }
  }
}

// A descriptor block file is a regular file of exactly 64 bytes; anything
// else is refused at once (a FIFO without a writer included), with what it is.
TEST(Txw2Info, DescriptorFileIsARegularFileOf64Bytes) {
  const std::string dir = ScratchDir("txw2info_descriptor");
  const std::string frame = dir + "/frame.txw2";
  ASSERT_TRUE(WriteFile(frame, {0xFF, 0x90, 0, 10}));
  ASSERT_TRUE(WriteFile(dir + "/60.desc", std::vector<uint8_t>(60, 0)));
  ASSERT_TRUE(WriteFile(dir + "/65.desc", std::vector<uint8_t>(65, 0)));
  std::remove((dir + "/waiting.fifo").c_str());
  ASSERT_EQ(mkfifo((dir + "/waiting.fifo").c_str(), 0600), 0);
  const struct {
    std::string descriptor;
    const char* says;
  } cases[] = {{dir + "/waiting.fifo", "regular file of 64 bytes; this is a FIFO"},
               {dir, "this is a directory"},
               {"/dev/zero", "this is a character device"},
               {dir + "/60.desc", "this one has 60"},
               {dir + "/65.desc", "this one has 65"},
               {dir + "/missing.desc", "cannot read"}};
  for (const auto& c : cases) {
    const ToolRun run = RunTool({"timeout", "30", InfoTool(), frame, "--descriptor", c.descriptor}, dir);
    EXPECT_EQ(run.exitCode, 3) << c.descriptor << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.descriptor << "\n" << run.err;
  }
  std::remove((dir + "/waiting.fifo").c_str());
}

}  // namespace
}  // namespace txw2::test
