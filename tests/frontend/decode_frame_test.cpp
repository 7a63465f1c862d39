#include "codec/frontend/decode_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace txw2 {
namespace {

TEST(DecodeFrame, RefusesMissingArgumentsAndImpossibleGeometry) {
  FrameDescriptor d{};
  d.size = 60;
  d.bitsPerPixel = 24;
  d.samplingCode = 111111;
  d.width = 0;
  d.height = 4;
  const uint8_t input[4] = {0xFF, 0x90, 0, 10};
  d.inputLength = sizeof input;
  std::vector<uint8_t> output(64, 0xAB);
  EXPECT_EQ(DecodeFrame(nullptr, output.data(), &d), DEC_ERR_PARAM);
  EXPECT_EQ(DecodeFrame(input, output.data(), nullptr), DEC_ERR_PARAM);
  EXPECT_EQ(DecodeFrame(input, output.data(), &d), DEC_ERR_PARAM) << "width 0 fails the SIZ set-up";
  EXPECT_EQ(output, std::vector<uint8_t>(64, 0xAB)) << "nothing written";
}

}  // namespace
}  // namespace txw2
