// SPDX-License-Identifier: BSD-2-Clause
// Known lines for the converter tests: a fake line source per component and
// line records bound in a real pool (so the margins the vector forms rely on
// are there), and an output picture with guard bytes around every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2::test {

// Hands out its lines top to bottom; counts the pulls and fails the test on a
// pull past the last line or into a record of the wrong width.
template <typename Sample>
struct FakeLines final : LineSource {
  std::vector<std::vector<Sample>> lines;
  int32_t pulled = 0;

  FakeLines() = default;
  explicit FakeLines(std::vector<std::vector<Sample>> given) : lines(std::move(given)) {}
  LineSource* Source() { return this; }
  void Pull(LineRecord* record) override {
    ASSERT_LT(pulled, static_cast<int32_t>(lines.size())) << "pull past the last line";
    const auto& line = lines[static_cast<size_t>(pulled++)];
    ASSERT_EQ(static_cast<size_t>(record->width), line.size());
    std::memcpy(record->storage, line.data(), line.size() * sizeof(Sample));
  }
};

// Line records of the given widths, bound in one pool, in order.
struct BoundRecords {
  LinePool pool;
  std::vector<LineRecord> records;

  BoundRecords(const std::vector<int32_t>& widths, bool sixteenBit) : records(widths.size()) {
    for (size_t i = 0; i < widths.size(); ++i) ReserveLine(pool, records[i], widths[i], sixteenBit);
    FinalisePool(pool);
    for (auto& record : records) BindLine(pool, record);
  }
};

// An output picture of `rows` rows of `rowBytes` bytes at a stride with a few
// spare bytes, all preset to a guard value, with guard rows before and after.
struct GuardedPicture {
  static constexpr uint8_t kGuard = 0xA5;
  static constexpr int32_t kSpare = 5;
  int32_t rows, rowBytes, stride;
  std::vector<uint8_t> bytes;

  GuardedPicture(int32_t rowCount, int32_t bytesPerRow)
      : rows(rowCount),
        rowBytes(bytesPerRow),
        stride(bytesPerRow + kSpare),
        bytes(static_cast<size_t>((rowCount + 2) * stride), kGuard) {}

  uint8_t* Row(int32_t r) { return bytes.data() + (r + 1) * stride; }
  OutputView View(int32_t bitsPerPixel, int32_t simdLevel) {
    return OutputView{Row(0), stride, bitsPerPixel, ArithmeticOfSimdLevel(simdLevel)};
  }
  // Every byte outside the rows' own bytes still holds the guard.
  void ExpectGuardsIntact() const {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto offset = static_cast<int32_t>(i);
      const int32_t row = offset / stride - 1;
      const bool inside = row >= 0 && row < rows && offset % stride < rowBytes;
      if (!inside) {
        ASSERT_EQ(bytes[i], kGuard) << "write outside the picture at byte " << i;
      }
    }
  }
};

}  // namespace txw2::test
