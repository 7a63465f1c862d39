// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/test_paths.h"
#include "tests/tools/frame_maker.h"

namespace txw2::test {
namespace {

// One entry of the SIZ component list. ssiz is the depth minus one with the sign in its top bit,
// so 7 means 8 unsigned bits and 0x87 means 8 signed bits; xr and yr are the subsampling factors,
// 1 for full size.
struct Component {
  uint8_t ssiz = 7;
  uint8_t xr = 1;
  uint8_t yr = 1;
};

// The defaults give a 16 x 8 picture at the origin under one tile of the same size. width and
// height are extents on the reference grid, so an offset counts against them: with xo = 2, a
// picture 16 columns wide needs width = 18.
struct SizFields {
  uint32_t width = 16, height = 8, xo = 0, yo = 0, xt = 16, yt = 8, xto = 0, yto = 0;
  std::vector<Component> components;  // none: one 8-bit component
};

// Writes the fields in the order the SIZ marker segment lays them down, after a two-byte
// capability field of 0. The body is 36 bytes plus 3 per component, 39 for the default picture; it
// holds no length, which is left to Segment.
Bytes Siz(const SizFields& s) {
  Bytes body;
  PutBe(&body, 0, 2);
  for (uint32_t v : {s.width, s.height, s.xo, s.yo, s.xt, s.yt, s.xto, s.yto}) PutBe(&body, v, 4);
  std::vector<Component> components = s.components;
  if (components.empty()) components.resize(1);
  PutBe(&body, static_cast<uint32_t>(components.size()), 2);
  for (const Component& c : components) body.insert(body.end(), {c.ssiz, c.xr, c.yr});
  return Segment(0xFF51, body);
}

// One layer, two decomposition levels, 64 x 64 code-blocks and the reversible 5-3 wavelet. The
// fifth byte, 0, turns the colour transform off.
const Bytes kCod = Segment(0xFF52, {0, 0, 0, 1, 0, 2, 4, 4, 0, 1});
// Its bytes differ from those of the tile-part's QCD in the first test, so a comparison of whole
// frames shows which of the two was kept.
const Bytes kQcd = Segment(0xFF5C, {0x40, 0x40, 0x48, 0x48, 0x50});
const Bytes kCom = Segment(0xFF64, {0, 1, 'h', 'i'});
const Bytes kTlm = Segment(0xFF55, {0, 0, 0, 0});

// Joins the pieces as they are between SOC and EOC. Nothing is checked or reordered, so a test can
// pass in a damaged or misplaced segment and the tool will meet it unchanged.
Bytes Codestream(const std::vector<Bytes>& pieces, bool eoc = true) {
  Bytes out = {0xFF, 0x4F};
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  if (eoc) out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// What one run left behind. Tests of a refusal expect frame to be empty, so look at exitCode
// before reading from frame or descriptor.
struct MuxRun {
  int exitCode;
  std::string output;  // stdout and stderr
  Bytes frame;
  Bytes descriptor;
};

// Runs the tool on one codestream, with options placed ahead of the output names. The counter
// gives every call a folder name of its own within the process, so the files read back are not
// those of an earlier call.
MuxRun Mux(const Bytes& codestream, const std::string& options = "") {
  static int counter = 0;
  std::string dir = ScratchDir("txw2mux_" + std::to_string(counter++));
  WriteFile(dir + "/in.j2k", codestream);
  MuxRun run;
  run.exitCode = RunCommand(
      MuxTool() + " " + options + " -o " + dir + "/f.txw2 --descriptor-out " + dir + "/d.bin " + dir + "/in.j2k 2>&1",
      &run.output);
  run.frame = ReadFile(dir + "/f.txw2");
  run.descriptor = ReadFile(dir + "/d.bin");
  return run;
}

// memcpy allows any alignment but takes the host's byte order, so the value is little-endian on a
// little-endian host. There is no range check: callers assert the 64-byte size first.
uint32_t Le32(const Bytes& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit an int. The caller must make sure that at + 3 lies inside the buffer.
uint32_t Be32(const Bytes& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Two tile-parts, the first with a QCD and a PLT of its own. Moving COD in adds 14 bytes (marker
// 2, length 2, body 10), so the first Psot must grow by 14, while the second tile-part is expected
// back byte for byte.
TEST(Txw2Mux, MovesCodingSegmentsIntoTheFirstTilePartAndFixesPsot) {
  const Bytes data = {0x80, 0x11, 0x22};
  const Bytes ownQcd = Segment(0xFF5C, {0x22, 0x00, 0x10});
  const Bytes plt = Segment(0xFF58, {0, 3});
  Bytes first = TilePart({.tpsot = 0, .tnsot = 2, .header = Concat({ownQcd, plt}), .data = data});
  Bytes second = TilePart({.tpsot = 1, .tnsot = 2, .data = data, .psot = 0});
  MuxRun run = Mux(Codestream({Siz({}), kCod, kTlm, kQcd, kCom, first, second}), "--qsel 4");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The main QCD gives way to the tile-part's own; COD moves; TLM, COM and EOC go.
  Bytes expectFirst = Concat({TilePart({.tpsot = 0, .tnsot = 2, .header = Concat({kCod, ownQcd, plt}), .data = data})});
  Bytes expected = Concat({expectFirst, second});
  EXPECT_EQ(run.frame, expected);
  // Checks the field itself and not only against what TilePart wrote. Psot lies 6 bytes into the
  // SOT segment, after the marker, the segment length and the tile index, and counts from the
  // first byte of the marker.
  EXPECT_EQ(Be32(run.frame, 6), expectFirst.size());
  EXPECT_NE(run.output.find("width 16, height 8, 8 bits per pixel"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("quantisation selector 4"), std::string::npos) << run.output;

  // This has to stop the test on failure, as the reads below go up to byte 63. Fields are found by
  // offsetof, so the checks follow FrameDescriptor if a field moves; only the first and last words
  // are addressed by number.
  ASSERT_EQ(run.descriptor.size(), 64u);
  EXPECT_EQ(Le32(run.descriptor, 0), 60u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, inputLength)), 0u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, stride)), 0u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, bitsPerPixel)), 8u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, quantSelector)), 4u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, width)), 16u);
  EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, height)), 8u);
  EXPECT_EQ(Le32(run.descriptor, 60), 0u);
}

TEST(Txw2Mux, DescribesEveryCarriedLayout) {
  struct Case {
    std::vector<Component> components;
    uint32_t bitsPerPixel;
    // The xr and yr digits of the three components side by side: factors 1,1 then 2,2 then 2,2
    // read 112222. A single grey component is also expected as 111111.
    uint32_t sampling;
  };
  // Bits per pixel is the sum of the component depths, whatever the subsampling: ssiz 0 gives 1,
  // ssiz 15 gives 16, and three components of ssiz 7 give 24 even when the chroma is reduced by 4.
  const Case cases[] = {
      {{{0, 1, 1}}, 1, 111111},
      {{{15, 1, 1}}, 16, 111111},
      {{{7, 1, 1}, {7, 1, 1}, {7, 1, 1}}, 24, 111111},
      {{{7, 1, 1}, {7, 2, 2}, {7, 2, 2}}, 24, 112222},
      {{{7, 1, 1}, {7, 4, 4}, {7, 4, 4}}, 24, 114444},
  };
  for (const Case& c : cases) {
    SizFields siz;
    siz.components = c.components;
    // (kCod has no colour transform: three full-size components are taken as YCbCr.)
    MuxRun run = Mux(Codestream({Siz(siz), kCod, kQcd, TilePart({})}), "--ycbcr");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.descriptor.size(), 64u);
    EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, bitsPerPixel)), c.bitsPerPixel);
    EXPECT_EQ(Le32(run.descriptor, offsetof(FrameDescriptor, samplingCode)), c.sampling);
  }
}

TEST(Txw2Mux, RefusesWhatAFrameCannotCarry) {
  struct Case {
    const char* name;
    Bytes codestream;
    const char* message;
  };
  // Starts from fresh defaults each time and applies one change, so everything else in the
  // codestream is ordinary and the message can be tied to that change.
  auto with = [](auto change) {
    SizFields s;
    change(s);
    return Codestream({Siz(s), kCod, kQcd, TilePart({})});
  };
  // Each message fragment names the reason, so a refusal on other grounds fails the case. Tile
  // width 8 under a 16-wide picture makes two tiles, and the COD cut short claims 0x0040 = 64
  // bytes where one follows its length.
  const Case cases[] = {
      {"PPM", Codestream({Siz({}), kCod, kQcd, Segment(0xFF60, {0, 0, 0, 0, 1, 0}), TilePart({})}), "PPM"},
      {"image offset", with([](SizFields& s) {
         // Width and tile width grow with the offset: 18 - 2 still leaves 16 columns in a single
         // tile, so only the offset can be the cause.
         s.xo = 2;
         s.width = 18;
         s.xt = 18;
       }),
       "image offset"},
      {"two tiles", with([](SizFields& s) { s.xt = 8; }), "more than one tile"},
      {"two components", with([](SizFields& s) {
         s.components = {{7, 1, 1}, {7, 1, 1}};
       }),
       "components"},
      {"signed", with([](SizFields& s) {
         s.components = {{0x87, 1, 1}};
       }),
       "signed"},
      {"17 bits", with([](SizFields& s) {
         // ssiz 16 means 17 bits, one more than the deepest grey layout carried.
         s.components = {{16, 1, 1}};
       }),
       "at most 16"},
      {"subsampled grey", with([](SizFields& s) {
         s.components = {{7, 2, 2}};
       }),
       "subsampled"},
      {"10-bit colour", with([](SizFields& s) {
         s.components = {{9, 1, 1}, {9, 1, 1}, {9, 1, 1}};
       }),
       "8-bit"},
      {"chroma 2x1", with([](SizFields& s) {
         // Halved across but not down. The chroma layouts carried have equal factors both ways: 1,
         // 2 or 4.
         s.components = {{7, 1, 1}, {7, 2, 1}, {7, 2, 1}};
       }),
       "chroma"},
      {"chroma factor 3", with([](SizFields& s) {
         s.components = {{7, 1, 1}, {7, 3, 3}, {7, 3, 3}};
       }),
       "chroma"},
      {"subsampled luma", with([](SizFields& s) {
         // Factor 2 is accepted for chroma beside a full-size first component, so here the message
         // has to be about the first one.
         s.components = {{7, 2, 2}, {7, 2, 2}, {7, 2, 2}};
       }),
       "full size"},
      {"no SOC", Concat({Siz({}), kCod}), "SOC"},
      {"Psot past the end", Codestream({Siz({}), kCod, kQcd, TilePart({.psot = 400})}), "past the end"},
      {"segment past the end", Concat({{0xFF, 0x4F}, Siz({}), {0xFF, 0x52, 0x00, 0x40, 0}}), "past the end"},
      {"tile-part of tile 1",
       Codestream({Siz({}), kCod,
                   [] {
                     Bytes t = TilePart({});
                     // Byte 5 is the low byte of the tile index, after the two-byte marker, the
                     // two-byte length and the index's high byte.
                     t[5] = 1;
                     return t;
                   }()}),
       "tile 1"},
  };
  for (const Case& c : cases) {
    MuxRun run = Mux(c.codestream);
    EXPECT_EQ(run.exitCode, 3) << c.name;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
    EXPECT_TRUE(run.frame.empty()) << c.name;
  }
}

TEST(Txw2Mux, CommandLineErrors) {
  std::string out;
  EXPECT_EQ(RunCommand(MuxTool() + " --help", &out), 0);
  EXPECT_NE(out.find("usage"), std::string::npos);
  EXPECT_EQ(RunCommand(MuxTool() + " 2>&1", &out), 2);
  EXPECT_NE(out.find("no input"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(MuxTool() + " in.j2k 2>&1", &out), 2);
  EXPECT_NE(out.find("-o"), std::string::npos) << out;
  // Status 2 and not 3 shows that a bad option value is reported before a failure to read the
  // input.
  EXPECT_EQ(RunCommand(MuxTool() + " --qsel x -o f in.j2k 2>&1", &out), 2);
  EXPECT_NE(out.find("integer"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(MuxTool() + " --bogus 2>&1", &out), 2);
  EXPECT_EQ(RunCommand(MuxTool() + " -o 2>&1", &out), 2);
  // Neither path can be used; status 3 with this message means that the input is read before a
  // failure of the output is reported.
  EXPECT_EQ(RunCommand(MuxTool() + " -o /nonexistent/f /nonexistent/in.j2k 2>&1", &out), 3);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
}

// Frames of a real encoder: the tile-parts are chained by their Psot values up
// to the end of the frame, and the first one carries the coding segments.
TEST(Txw2Mux, RealCodestreamsBecomeChainsOfTileParts) {
  if (OpjCompress().empty()) GTEST_SKIP() << "opj_compress not installed";
  // The first set asks for no division into tile-parts; -TP R starts a new one at each resolution
  // and -TP L at each layer.
  const char* argsList[] = {"-n 3", "-n 3 -TP R -SOP -EPH", "-n 2 -TP L -r 20,5,1"};
  for (const char* args : argsList) {
    MadeFrame made = MakeFrame("chain", 37, 29, 3, args);
    ASSERT_TRUE(made.ok()) << made.error;
    const Bytes& f = made.frame;
    // 12 bytes of SOT segment and the two of the marker after it, all read below.
    ASSERT_GE(f.size(), 14u);
    EXPECT_EQ(Be32(f, 0), 0xFF90000Au) << args;
    EXPECT_EQ(f[12], 0xFF);
    EXPECT_EQ(f[13], 0x52) << "COD follows the first SOT: " << args;
    size_t at = 0;
    int parts = 0;
    // Each Psot leads to the next SOT. A zero would keep the loop in place for ever, hence the
    // assertion on it, and leftover bytes such as an EOC would fail the SOT check.
    while (at < f.size()) {
      ASSERT_EQ(Be32(f, at) >> 16, 0xFF90u) << args << " at " << at;
      uint32_t psot = Be32(f, at + 6);
      ASSERT_GT(psot, 0u);
      at += psot;
      ++parts;
    }
    // The loop also ends when the last Psot overshoots, so only equality shows that the chain
    // closes exactly at the end of the frame.
    EXPECT_EQ(at, f.size()) << args;
    EXPECT_EQ(parts > 1, std::string(args).find("-TP") != std::string::npos) << args;
  }
}

// AVI streams: one frame per codestream, in order, from a list or a pattern;
// the rate and the descriptor block are in the stream header, and codestreams
// of another geometry are refused without leaving a file behind.
TEST(Txw2Mux, WritesAviStreams) {
  if (OpjCompress().empty()) GTEST_SKIP() << "opj_compress not installed";
  // a and b differ in decomposition levels but share a geometry, so they may sit in one stream;
  // other is one column narrower and may not.
  MadeFrame a = MakeFrame("avi_a", 37, 29, 3, "-n 3");
  MadeFrame b = MakeFrame("avi_b", 37, 29, 3, "-n 2");
  MadeFrame other = MakeFrame("avi_other", 36, 29, 3, "-n 3");
  ASSERT_TRUE(a.ok() && b.ok() && other.ok()) << a.error << b.error << other.error;
  const std::string dir = ScratchDir("mux_avi");
  ASSERT_TRUE(WriteFile(dir + "/c1.j2k", a.codestream));
  ASSERT_TRUE(WriteFile(dir + "/c2.j2k", b.codestream));
  ASSERT_TRUE(WriteFile(dir + "/c3.j2k", a.codestream));

  std::string out;
  // The files are numbered from 1, so a pattern need not begin at 0.
  ASSERT_EQ(RunCommand(MuxTool() + " --fps 30000/1001 -o " + dir + "/s.avi " + dir + "/c%d.j2k 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("3 frames, 37 x 29"), std::string::npos) << out;
  const Bytes avi = ReadFile(dir + "/s.avi");
  ASSERT_EQ(Bytes(avi.begin(), avi.begin() + 4), Bytes({'R', 'I', 'F', 'F'}));
  size_t frames = 0;
  // Finding a whole frame by search needs its bytes to lie in the AVI unbroken and unaltered.
  for (const Bytes* frame : {&a.frame, &b.frame, &a.frame}) {
    auto at = std::search(avi.begin(), avi.end(), frame->begin(), frame->end());
    frames += at != avi.end();
  }
  EXPECT_EQ(frames, 3u) << "every frame is stored as txw2mux makes it";
  EXPECT_NE(std::search(avi.begin(), avi.end(), a.descriptor.begin(), a.descriptor.end()), avi.end())
      << "the descriptor block is in the stream header";
  const std::string ffprobe = RunCommand("command -v ffprobe", &out) == 0 ? "ffprobe" : "";
  if (!ffprobe.empty()) {
    RunCommand(ffprobe + " -v error -show_entries stream=codec_tag_string,avg_frame_rate,nb_frames,width,height " +
                   "-of compact " + dir + "/s.avi",
               &out);
    EXPECT_NE(out.find("codec_tag_string=TXW2|width=37|height=29|avg_frame_rate=30000/1001|nb_frames=3"),
              std::string::npos)
        << out;
  }

  // The first input sets the stream's geometry and the second is measured against it, so swapping
  // the two would swap the sizes in the message.
  EXPECT_EQ(
      RunCommand(MuxTool() + " -o " + dir + "/mixed.avi " + a.codestreamPath + " " + other.codestreamPath + " 2>&1",
                 &out),
      3);
  EXPECT_NE(out.find("36 x 29, 24 bits per pixel, sampling 111111, but the stream is 37 x 29"), std::string::npos)
      << out;
  EXPECT_TRUE(ReadFile(dir + "/mixed.avi").empty()) << "no half-written stream is left";

  EXPECT_EQ(
      RunCommand(MuxTool() + " -o " + dir + "/f.txw2 " + a.codestreamPath + " " + b.codestreamPath + " 2>&1", &out), 2);
  EXPECT_NE(out.find("needs an AVI output"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(MuxTool() + " --fps 0 -o " + dir + "/r.avi " + a.codestreamPath + " 2>&1", &out), 2);
  EXPECT_NE(out.find("--fps needs a positive rate"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(MuxTool() + " --fps 1001 -o " + dir + "/r.avi " + a.codestreamPath + " 2>&1", &out), 2);
  EXPECT_EQ(RunCommand(MuxTool() + " -o " + dir + "/p.avi " + dir + "/none%03d.j2k 2>&1", &out), 3);
  EXPECT_NE(out.find("no file matches"), std::string::npos) << out;
}

// What a user meets: folders, self-overwriting names, standard output, JP2,
// several tiles, RGB without the colour transform, gaps in a pattern, rates
// out of range. One table of command lines: exit status and message.
TEST(Txw2Mux, SafetyNets) {
  if (OpjCompress().empty()) GTEST_SKIP() << "opj_compress not installed";
  const std::string dir = ScratchDir("mux_safety");
  ASSERT_TRUE(WriteFile(dir + "/in.ppm", TestPicture(64, 48, 3, 255)));
  std::string log;
  // The % stands for the scratch folder. Tiles of 32 x 32 cut the 64 x 48 picture into four, which
  // the tool must refuse.
  for (const char* make : {"-o %/a.j2k", "-o %/a.jp2", "-o %/nomct.j2k -mct 0", "-o %/tiled.j2k -t 32,32"}) {
    std::string args = make;
    args.replace(args.find('%'), 1, dir);
    ASSERT_EQ(RunCommand(OpjCompress() + " -i " + dir + "/in.ppm " + args + " 2>&1", &log), 0) << log;
  }
  // Number 2 is left out on purpose: the pattern case below must report the gap and not stop
  // quietly after two frames.
  for (const char* name : {"/s0.j2k", "/s1.j2k", "/s3.j2k"})
    ASSERT_TRUE(WriteFile(dir + name, ReadFile(dir + "/a.j2k")));
  std::system(("mkdir -p " + dir + "/folder000").c_str());
  // symlink fails if the name already exists, so a link from an earlier run has to go first.
  // /dev/full can be opened but answers writes with "No space left on device", which reaches the
  // tool's write-error path under an ordinary output name.
  std::remove((dir + "/full.txw2").c_str());
  ASSERT_EQ(symlink("/dev/full", (dir + "/full.txw2").c_str()), 0);
  const std::string a = dir + "/a.j2k";
  struct Case {
    std::string args;
    int exitCode;
    const char* message;
  };
  // Status 1 is an output that cannot be written, 2 bad arguments, 3 an input that cannot be used.
  // The picture without the colour transform appears twice: refused as it stands, accepted once
  // --ycbcr says how to take it.
  const Case cases[] = {
      {"-o " + dir + "/x.avi " + dir, 3, "is a directory, not a codestream"},
      {"-o " + dir + "/z.txw2 /dev/zero", 3, "does not begin with SOC"},
      {"-o " + dir + "/x.avi " + dir + "/folder%03d", 3, "folder000 is a directory"},
      {"-o " + a + " " + a, 2, "is the input"},
      {"-o " + dir + "/f.txw2 --descriptor-out " + a + " " + a, 2, "is the input"},
      {"-o " + dir + "/f.txw2 --descriptor-out " + dir + "/f.txw2 " + a, 2, "the frame's own output"},
      {"-o " + dir + "/t.txw2 " + dir + "/tiled.j2k", 3, "FFmpeg: -tile_width 64 -tile_height 48"},
      {"-o " + dir + "/n.txw2 " + dir + "/nomct.j2k", 3, "without the colour transform"},
      {"--ycbcr -o " + dir + "/n.txw2 " + dir + "/nomct.j2k", 0, "n.txw2: width 64"},
      {"-o " + dir + "/g.avi " + dir + "/s%d.j2k", 3, "then a gap before"},
      {"--fps 1001 -o " + dir + "/r.avi " + a, 2, "from 1/1000 to 1000"},
      {"--fps 1/1001 -o " + dir + "/r.avi " + a, 2, "from 1/1000 to 1000"},
      {"--qsel 7 -o " + dir + "/q.txw2 " + a, 2, "from 0 to 6"},
      {"-o - " + dir + "/s0.j2k " + a, 2, "needs an AVI output"},
      {"-o " + dir + "/nofolder/x.avi " + a, 1, "no folder"},
      {"-o " + dir + "/full.txw2 " + a, 1, "full.txw2: No space left on device"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunCommand(MuxTool() + " " + c.args + " 2>&1", &out), c.exitCode) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  // s0.j2k was copied from a.j2k before the table ran, so it still holds the input as it was
  // before the commands that name it as their output.
  EXPECT_TRUE(ReadFile(a) == ReadFile(dir + "/s0.j2k")) << "the input was written over";
  EXPECT_TRUE(ReadFile(dir + "/t.txw2").empty());

  // A frame on standard output, the summary on standard error; a JP2 file
  // gives the frame of its codestream.
  std::string out;
  // Standard error goes to a file here, so out holds standard output alone and must stay empty
  // when the frame is written to a file.
  ASSERT_EQ(RunCommand(MuxTool() + " -o " + dir + "/a.txw2 " + a + " 2>" + dir + "/err.txt", &out), 0);
  EXPECT_TRUE(out.empty()) << out;
  ASSERT_EQ(RunCommand(MuxTool() + " -o - " + a + " >" + dir + "/stdout.txw2 2>/dev/null", &out), 0);
  const Bytes frame = ReadFile(dir + "/a.txw2");
  EXPECT_TRUE(ReadFile(dir + "/stdout.txw2") == frame);
  ASSERT_EQ(RunCommand(MuxTool() + " -o " + dir + "/jp2.txw2 " + dir + "/a.jp2 2>&1", &out), 0) << out;
  EXPECT_TRUE(ReadFile(dir + "/jp2.txw2") == frame);
  ASSERT_EQ(RunCommand(MuxTool() + " -q -o " + dir + "/quiet.txw2 " + a + " 2>&1", &out), 0);
  EXPECT_TRUE(out.empty()) << out;

  EXPECT_EQ(RunCommand(MuxTool() + " --version", &out), 0);
  EXPECT_EQ(out.find("txw2mux "), 0u) << out;
  EXPECT_EQ(RunCommand(MuxTool() + " --help", &out), 0);
  EXPECT_NE(out.find("Exit status: 0 written; 1 the output could not be written; 2 bad arguments"), std::string::npos);
}

}  // namespace
}  // namespace txw2::test
