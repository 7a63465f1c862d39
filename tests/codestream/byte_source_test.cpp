// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/byte_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace txw2 {
namespace {

// A read past the end yields zero yet still counts as consumed, so a parser can push back any read
// without checking whether it was real.
TEST(ByteSource, ReadsAtTheEndYieldZeroAndPushBacksStayExact) {
  const std::vector<uint8_t> bytes = {0xFF, 0x90};
  ByteSource source;
  InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(ReadByte(&source), 0xFF);
  EXPECT_EQ(ReadByte(&source), 0x90);
  EXPECT_EQ(source.endOfData, 0);
  EXPECT_EQ(ReadByte(&source), 0);
  EXPECT_EQ(ReadByte(&source), 0);
  EXPECT_EQ(source.endOfData, 1);
  // Two stored bytes plus two reads past the end make 4, while the cursor stays at the end.
  EXPECT_EQ(source.consumed, 4);
  EXPECT_EQ(source.cursor, source.end);
  // Undo all four reads: the two made at the end first, then the real ones.
  for (int i = 0; i < 3; ++i) PushBack(&source);
  // Two of the three push-backs cancel the reads past the end, so only the third steps back over a
  // stored byte: 4 - 3 = 1, and 0x90 comes next.
  EXPECT_EQ(source.consumed, 1);
  EXPECT_EQ(ReadByte(&source), 0x90);
  EXPECT_EQ(source.endOfData, 1) << "the end-of-data flag is sticky";
}

TEST(ByteSource, CopyAndSkipStopAtTheEnd) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ByteSource source;
  InitByteSource(&source, bytes.data(), 3);
  // The nonzero fill shows that Copy itself writes the zeros behind the last real byte.
  uint8_t out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(Copy(&source, out, 2), 2);
  EXPECT_EQ(source.endOfData, 0);
  EXPECT_EQ(Copy(&source, out, 5), 1);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(source.endOfData, 1);
  // The count takes the requested sizes, 2 + 5, not the 3 bytes delivered.
  EXPECT_EQ(source.consumed, 7);

  InitByteSource(&source, bytes.data(), 3);
  EXPECT_EQ(Skip(&source, 2), 2);
  EXPECT_EQ(ReadByte(&source), 3);
  EXPECT_EQ(Skip(&source, 4), 0);
  EXPECT_EQ(source.consumed, 7);
  EXPECT_EQ(source.endOfData, 1);
}

TEST(ByteSource, EmptyFrame) {
  ByteSource source;
  InitByteSource(&source, nullptr, 0);
  EXPECT_EQ(ReadByte(&source), 0);
  EXPECT_EQ(source.endOfData, 1);
  // The one read was past the end, so undoing it brings the count from 1 back to 0.
  PushBack(&source);
  EXPECT_EQ(source.consumed, 0);
}

}  // namespace
}  // namespace txw2
