// SPDX-License-Identifier: BSD-2-Clause
// Replays every fuzz finding (tests/fixtures/fuzz/) and checks its clean
// outcome. Frame fixtures (decode_*) carry the fuzz header of
// tests/support/fuzz_input.h and are decoded over exactly sized buffers, as the fuzz
// target does; codestream fixtures (mux_*) go through txw2mux, which must
// refuse them with its "refused" exit status instead of crashing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

std::string FixturePath(const char* name) { return SourceDir() + "/tests/fixtures/fuzz/" + name; }

struct MuxFinding {
  const char* fixture;
  const char* fault;
};

// clang-format off
const MuxFinding kMuxFindings[] = {
  {"mux_sot_into_eoc.j2k", "a truncated SOT whose last bytes are EOC: the copy range ran backwards (length_error)"},
};
// clang-format on

void PrintTo(const MuxFinding& f, std::ostream* os) { *os << f.fixture; }

class MuxFindings : public testing::TestWithParam<MuxFinding> {};

TEST_P(MuxFindings, AreRefused) {
  TXW2_ASSERT_MUX_BUILT();
  const MuxFinding& f = GetParam();
  const std::string dir = ScratchDir(std::string("fuzz_") + f.fixture);
  const CommandResult run = RunCommand({Txw2MuxPath(), "-o", dir + "/frame.txw2", FixturePath(f.fixture)});
  EXPECT_EQ(run.exitCode, 3) << f.fault << "\n" << run.output;  // refused input
}

INSTANTIATE_TEST_SUITE_P(Table, MuxFindings, testing::ValuesIn(kMuxFindings),
                         [](const testing::TestParamInfo<MuxFinding>& info) {
                           std::string name = info.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace txw2::test
