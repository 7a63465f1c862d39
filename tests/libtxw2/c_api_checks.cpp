// SPDX-License-Identifier: BSD-2-Clause
// The C interface of libtxw2 against its C++ interface, linked as a user
// links them (the shared library and the assembled headers only): the same
// pictures for the same scopes, and the refusals that keep a decode inside the
// caller's buffers. Frames are made of a conformance codestream by txw2mux.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <txw2/txw2.h>
#include <txw2/txw2.hpp>

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// p0_04: 640 x 480, three components, 9/7, 6 levels, 20 layers.
class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string codestream = std::string(TXW2_CONFORMANCE_DIR) + "/p0_04.j2k";
    if (!std::ifstream(codestream)) GTEST_SKIP() << codestream << " is missing";
    const std::string dir = testing::TempDir();
    const std::string command =
        std::string(TXW2_MUX_TOOL) + " -q -o " + dir + "capi.txw2 --descriptor-out " + dir + "capi.desc " + codestream;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    frame_ = ReadAll(dir + "capi.txw2");
    block_ = ReadAll(dir + "capi.desc");
    ASSERT_EQ(txw2_descriptor_from_block(block_.data(), block_.size(), &descriptor_), TXW2_OK);
    decoder_ = txw2_decoder_create(3);
    ASSERT_NE(decoder_, nullptr);
  }
  void TearDown() override { txw2_decoder_destroy(decoder_); }

  std::vector<uint8_t> frame_;
  std::vector<uint8_t> block_;
  txw2_descriptor descriptor_{};
  txw2_decoder* decoder_ = nullptr;
};

TEST_F(CApi, DecodesWhatTheCppInterfaceDecodes) {
  struct Case {
    const char* name;
    txw2_scope scope;
    int32_t width, height;
  };
  const Case cases[] = {
      {"whole", {0, 0, 0, 0, 0, 0}, 640, 480},
      {"reduced by 2", {2, 0, 0, 0, 0, 0}, 160, 120},
      {"region, reduced by 1", {1, 101, 50, 200, 99, 0}, 100, 50},  // [51, 151) x [25, 75)
      {"3 layers", {0, 0, 0, 0, 0, 3}, 640, 480},
  };
  txw2::ThreadPool pool(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    txw2_picture picture{};
    ASSERT_EQ(txw2_picture_of(&descriptor_, &c.scope, &picture), TXW2_OK);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    std::vector<uint8_t> got(picture.bytes);
    ASSERT_EQ(txw2_decode(decoder_, frame_.data(), frame_.size(), &descriptor_, &c.scope, got.data(), got.size()),
              TXW2_OK);

    txw2::FrameDescriptor d = txw2::FrameDescriptorFromBlock(block_.data());
    d.stride = static_cast<int32_t>(txw2::RgbStride(d.width));
    d.inputLength = static_cast<uint32_t>(frame_.size());
    d.simdLevel = 2;  // the processor's on every x86-64, as the C decoder chooses
    txw2::DecodeOptions options;
    options.taskRunner = &pool;
    options.scope.reduction = c.scope.reduction;
    if (c.scope.region_width != 0) {
      options.scope.region =
          txw2::PictureRegion{c.scope.region_x, c.scope.region_y, c.scope.region_width, c.scope.region_height};
    }
    if (c.scope.layer_limit != 0) options.scope.layerLimit = c.scope.layer_limit;
    std::vector<uint8_t> want(got.size());
    ASSERT_EQ(txw2::DecodeFrameWith(frame_.data(), want.data(), &d, options), txw2::DEC_OK);
    EXPECT_TRUE(got == want);
  }
}

TEST_F(CApi, KeepsInsideTheCallersBuffers) {
  txw2_picture picture{};
  ASSERT_EQ(txw2_picture_of(&descriptor_, nullptr, &picture), TXW2_OK);
  // The last row needs its pixels, not the stride's padding: exactly that
  // much is enough, a byte less is refused (ASan sees any write past it).
  const size_t least = picture.bytes - static_cast<size_t>(picture.stride) + 640 * 3;
  std::vector<uint8_t> exact(least);
  EXPECT_EQ(txw2_decode(decoder_, frame_.data(), frame_.size(), &descriptor_, nullptr, exact.data(), least), TXW2_OK);
  std::vector<uint8_t> short_(least - 1, 0xA5);
  EXPECT_EQ(txw2_decode(decoder_, frame_.data(), frame_.size(), &descriptor_, nullptr, short_.data(), short_.size()),
            TXW2_ERR_PARAM);
  EXPECT_EQ(short_[0], 0xA5) << "nothing written";

  // An input longer than the descriptor's 32-bit length field, and nulls.
  EXPECT_EQ(txw2_decode(decoder_, frame_.data(), size_t{1} << 32, &descriptor_, nullptr, exact.data(), least),
            TXW2_ERR_PARAM);
  EXPECT_EQ(txw2_decode(nullptr, frame_.data(), frame_.size(), &descriptor_, nullptr, exact.data(), least),
            TXW2_ERR_PARAM);
  EXPECT_EQ(txw2_decode(decoder_, nullptr, 0, &descriptor_, nullptr, exact.data(), least), TXW2_ERR_PARAM);
  txw2_descriptor d{};
  EXPECT_EQ(txw2_descriptor_from_block(block_.data(), 59, &d), TXW2_ERR_PARAM);
  EXPECT_EQ(txw2_picture_of(&descriptor_, nullptr, nullptr), TXW2_ERR_PARAM);

  // Scopes the frame cannot have.
  const txw2_scope refused[] = {
      {7, 0, 0, 0, 0, 0},      // beyond the 6 levels: known only once the frame is opened
      {0, 600, 0, 41, 10, 0},  // reaches outside the picture
      {0, 0, 0, 0, 0, -1},     // a layer limit below 0
      {33, 0, 0, 0, 0, 0},
  };
  for (const txw2_scope& scope : refused) {
    EXPECT_EQ(txw2_decode(decoder_, frame_.data(), frame_.size(), &descriptor_, &scope, exact.data(), least),
              TXW2_ERR_SCOPE)
        << scope.reduction << " " << scope.region_x << " " << scope.layer_limit;
  }
}

TEST(CApiNames, ResultsThreadsVersion) {
  EXPECT_STREQ(txw2_result_name(TXW2_OK), "TXW2_OK");
  EXPECT_STREQ(txw2_result_name(TXW2_ERR_DATA), "TXW2_ERR_DATA");
  EXPECT_STREQ(txw2_result_name(TXW2_ERR_SCOPE), "TXW2_ERR_SCOPE");
  EXPECT_STREQ(txw2_result_name(-2), "TXW2_ERR_UNKNOWN");
  EXPECT_STREQ(txw2_version(), txw2::CodecVersion());
  for (int32_t threads : {1, 4}) {
    txw2_decoder* decoder = txw2_decoder_create(threads);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(txw2_decoder_threads(decoder), threads);
    txw2_decoder_destroy(decoder);
  }
  txw2_decoder_destroy(nullptr);
}

}  // namespace
