// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/marker_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace txw2 {
namespace {

struct MarkerCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // Set in front of a packet, where packet data may follow instead of a marker. Then 0xFF90 is
  // accepted, 0xFF8F is not, and a reserved marker such as 0xFF30 is left in place instead of
  // being skipped.
  bool highRangeOnly;
  bool found;
  uint16_t marker;
  // The length field less its own 2 bytes, so 0x000A gives 8. Markers without a segment keep the
  // preset -1, and a failed read leaves 0.
  int32_t segmentLength;
  // -1 leaves the position unchecked.
  int32_t consumed;  // position after the read
  std::vector<uint8_t> body;
};

// A refused read mostly leaves the source where it was, so the caller can go on from there. Length
// fields of 0 and 1 differ: they cannot even cover themselves, and the 4 bytes read stay consumed.
// SOT and SOP are taken with their fixed lengths 10 and 4 only. A skipped reserved marker counts
// as consumed: 2 + 2 + 2 + 1 = 7 bytes.
const MarkerCase kCases[] = {
    {"not a marker", {0x12, 0x34}, false, false, 0, 0, 0, {}},
    {"SOT with length 11", {0xFF, 0x90, 0x00, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false, 0, 0, 0, {}},
    {"SOT",
     {0xFF, 0x90, 0x00, 0x0A, 0, 1, 0, 0, 0, 20, 0, 1, 0xAA},
     false,
     true,
     0xFF90,
     8,
     12,
     {0, 1, 0, 0, 0, 20, 0, 1}},
    {"SOP", {0xFF, 0x91, 0x00, 0x04, 0x00, 0x07}, true, true, 0xFF91, 2, 6, {0x00, 0x07}},
    {"SOP with length 5", {0xFF, 0x91, 0x00, 0x05, 0x00, 0x07, 0}, true, false, 0, 0, 0, {}},
    {"SOT cut inside its length", {0xFF, 0x90, 0x00}, false, false, 0, 0, 0, {}},
    {"EOC", {0xFF, 0xD9, 0x55}, false, false, 0, 0, 0, {}},
    {"EOC at the end", {0xFF, 0xD9}, false, false, 0, 0, 0, {}},
    {"reserved marker skipped", {0xFF, 0x30, 0xFF, 0x52, 0x00, 0x03, 0xAB}, false, true, 0xFF52, 1, 7, {0xAB}},
    {"reserved marker in front of a packet", {0xFF, 0x30, 0xFF, 0x52}, true, false, 0, 0, 0, {}},
    {"0xFF00 in front of a packet", {0xFF, 0x00, 0x00}, true, false, 0, 0, 0, {}},
    {"0xFF8F in front of a packet", {0xFF, 0x8F, 0x00, 0x02}, true, false, 0, 0, 0, {}},
    {"SOT in front of a packet",
     {0xFF, 0x90, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0},
     true,
     true,
     0xFF90,
     8,
     12,
     {0, 0, 0, 0, 0, 0, 0, 0}},
    {"length field 0", {0xFF, 0x52, 0x00, 0x00, 0x11}, false, false, 0, 0, 4, {}},
    {"length field 1", {0xFF, 0x52, 0x00, 0x01, 0x11}, false, false, 0, 0, 4, {}},
    {"empty segment", {0xFF, 0x64, 0x00, 0x02}, false, true, 0xFF64, 0, 4, {}},
    {"0xFF 0xFF has a segment", {0xFF, 0xFF, 0x00, 0x03, 0x42}, false, true, 0xFFFF, 1, 5, {0x42}},
    {"SOC", {0xFF, 0x4F, 0xFF, 0x90}, false, true, 0xFF4F, -1, 2, {}},
    {"SOD", {0xFF, 0x93, 0x80}, false, true, 0xFF93, -1, 2, {}},
    {"EPH", {0xFF, 0x92}, true, true, 0xFF92, -1, 2, {}},
    {"body runs past the end", {0xFF, 0x52, 0x00, 0x06, 1, 2, 3}, false, false, 0, 0, -1, {}},
    {"lone 0xFF in front of a packet", {0xFF}, true, false, 0, 0, 0, {}},
};

class MarkerReaderCases : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerReaderCases, ReadsAsTheCodestreamSyntaxSays) {
  const MarkerCase& c = GetParam();
  std::vector<uint8_t> bytes = c.bytes;  // exactly sized: any over-read shows under ASan
  ByteSource source;
  InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
  MarkerReader reader;
  reader.source = &source;
  reader.segmentLength = -1;  // left alone by markers without a segment
  EXPECT_EQ(ReadMarker(&reader, c.highRangeOnly), c.found);
  // The table expects marker 0 after a failure, so a refused code must not linger in the reader.
  EXPECT_EQ(reader.marker, c.marker);
  EXPECT_EQ(reader.segmentLength, c.segmentLength);
  if (c.consumed >= 0) {
    EXPECT_EQ(source.consumed, c.consumed);
    // The cursor and the consumed count describe one position and must move together.
    EXPECT_EQ(source.cursor, bytes.data() + c.consumed);
  }
  // Without a body there is nothing to compare, and the segment buffer is not touched.
  if (c.found && c.segmentLength > 0) {
    std::vector<uint8_t> body(reader.segment.get(), reader.segment.get() + c.segmentLength);
    EXPECT_EQ(body, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(Markers, MarkerReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MarkerCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // Test names may hold only letters, digits and underscores, and must
                             // stay distinct after the replacement. The cast keeps isalnum within
                             // its defined range.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(MarkerReader, SegmentBufferGrowsToTwiceTheNeedAndIsReused) {
  std::vector<uint8_t> bytes;
  auto add = [&bytes](int bodyLength) {
    // The length field counts itself, hence + 2. The upper byte is fixed at 0, so bodies stay
    // below 254 bytes.
    bytes.insert(bytes.end(), {0xFF, 0x64, 0x00, static_cast<uint8_t>(bodyLength + 2)});
    // Byte i of a body is bodyLength + i, which tells the three segments apart in the shared
    // buffer.
    for (int i = 0; i < bodyLength; ++i) bytes.push_back(static_cast<uint8_t>(bodyLength + i));
  };
  add(10);
  add(5);
  add(30);
  ByteSource source;
  InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
  MarkerReader reader;
  reader.source = &source;
  ASSERT_TRUE(ReadMarker(&reader, false));
  // Twice the 10 bytes needed.
  EXPECT_EQ(reader.capacity, 20);
  const uint8_t* first = reader.segment.get();
  ASSERT_TRUE(ReadMarker(&reader, false));
  EXPECT_EQ(reader.capacity, 20);
  // 5 bytes fit into 20, so the buffer stays in place and its start is overwritten; byte 4 is now
  // 5 + 4 = 9.
  EXPECT_EQ(reader.segment.get(), first);
  EXPECT_EQ(reader.segment[4], 9);
  ASSERT_TRUE(ReadMarker(&reader, false));
  // 30 bytes exceed 20, so the buffer grows to 2 x 30.
  EXPECT_EQ(reader.capacity, 60);
  EXPECT_EQ(reader.segment[29], 59);
  // At the end of the data a read fails and takes nothing.
  EXPECT_FALSE(ReadMarker(&reader, false));
  EXPECT_EQ(source.consumed, static_cast<int32_t>(bytes.size()));
}

// Every prefix of a header: the reader never looks past the prefix and finds
// exactly the segments that are whole.
TEST(MarkerReader, EveryTruncationStaysInside) {
  // SOT takes 2 + 10 = 12 bytes, the 0xFF52 segment 2 + 12 = 14 and SOD 2, which ends them at 12,
  // 26 and 28.
  const std::vector<uint8_t> whole = {0xFF, 0x90, 0x00, 0x0A, 0, 0, 0, 0, 0, 40, 0, 1, 0xFF, 0x52,
                                      0x00, 0x0C, 0,    0,    0, 1, 0, 5, 4, 4,  0, 1, 0xFF, 0x93};
  for (size_t n = 0; n <= whole.size(); ++n) {
    // A copy of exactly n bytes, so that a memory checker sees a read behind the prefix, which
    // would go unnoticed inside the whole header.
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    ByteSource source;
    InitByteSource(&source, bytes.data(), static_cast<uint32_t>(n));
    MarkerReader reader;
    reader.source = &source;
    int reads = 0;
    while (ReadMarker(&reader, false)) ++reads;
    EXPECT_LE(source.cursor, source.end);
    // A marker counts once its last byte is there: 27 bytes end in a lone 0xFF and still give 2.
    EXPECT_EQ(reads, n >= 28 ? 3 : n >= 26 ? 2 : n >= 12 ? 1 : 0) << n << " bytes";
  }
}

}  // namespace
}  // namespace txw2
