// SPDX-License-Identifier: BSD-2-Clause
// The trace facility: off unless enabled, lines of at most 2048 characters,
// and the transform's trace lines once enabled from the environment.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/trace.h"
#include "tests/support/test_paths.h"
#include "tests/transform/host_fixture.h"

namespace txw2::test {
namespace {

std::string TraceFile() { return BinaryDir() + "/transform_trace_lines.txt"; }

// The module reads its trace settings on first use; enable them before anything runs.
const bool kEnvironmentSet = [] {
  std::remove(TraceFile().c_str());
  setenv("TXW2_TRACE", "9", 1);  // enabled, to the file
  setenv("TXW2_TRACE_FILE", TraceFile().c_str(), 1);
  return true;
}();

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Trace, SettingsFromTheEnvironment) {
  ASSERT_TRUE(kEnvironmentSet);
  TraceSettings settings = TraceSettingsFromEnvironment();
  EXPECT_EQ(settings.flags, 9u);
  EXPECT_EQ(settings.file, TraceFile());
  setenv("TXW2_TRACE", "0x48", 1);
  EXPECT_EQ(TraceSettingsFromEnvironment().flags, kTraceEnabled | kTraceToDebugger);
  setenv("TXW2_TRACE", "9", 1);
}

TEST(Trace, LinesAreCutAndFormatsComeFromCode) {
  std::string path = ScratchDir("trace") + "/lines.txt";
  ConfigureTrace({kTraceToFile, path});
  Trace("%s", "not written: the trace is not enabled\n");
  EXPECT_EQ(ReadAll(path), "");
  ConfigureTrace({kTraceEnabled | kTraceToFile, path});
  Trace("%s\n", "100% %s %n");  // data with conversions in it is printed, not interpreted
  Trace("%s", std::string(5000, 'x').c_str());
  ConfigureTrace({});
  std::string text = ReadAll(path);
  EXPECT_EQ(text, "100% %s %n\n" + std::string(kTraceLineLimit, 'x'));
}

TEST(Trace, TransformWritesItsLines) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  DWORD flags = 0;
  transform->GetInputStatus(0, &flags);
  transform->GetOutputStatus(&flags);
  std::string text = ReadAll(TraceFile());
  for (const char* line :
       {"CMFDecXWAV::SetInputType\n", "OnCheckInputType\n", "CMFDecXWAV::OnSetInputType\n", "Frame size: 641 x 480\n",
        "GetOutputAvailableType (stream = 0, type index = 0)\n", "CMFDecXWAV::SetOutputType\n", "OnCheckOutputType\n",
        "CMFDecXWAV::OnSetOutputType\n", "GetInputStatus\n", "GetOutputStatus\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// A thread count the host wrote into the store beyond the ceiling is refused
// in the trace, once however many frames follow.
TEST(Trace, RefusedThreadCountIsSaidOnce) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  ComRef<IMFAttributes> store;
  ASSERT_EQ(transform->GetAttributes(store.Receive()), S_OK);
  ASSERT_EQ(store->SetUINT32(kDecNumWorkerThreads, 100000), S_OK);
  std::vector<uint8_t> frame(256, 0x5A);
  frame[0] = 0xFF;
  frame[1] = 0x90;
  for (LONGLONG time = 0; time < 3; ++time) {
    auto output = MakeOutputSample(923520);
    ASSERT_EQ(transform->ProcessInput(0, MakeSample(frame, {}, time).Get(), 0), S_OK);
    ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);
  }
  const std::string text = ReadAll(TraceFile());
  const std::string line = "thread count 100000 refused";
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_NE(text.find("decoding with 1\n", at), std::string::npos);
}

}  // namespace
}  // namespace txw2::test
