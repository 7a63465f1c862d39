// SPDX-License-Identifier: BSD-2-Clause
#include "codec/common/line_pool.h"

#include <gtest/gtest.h>

namespace txw2 {
namespace {

// Ties the two size calculations together: ReserveLine must add exactly what LineBlockBytes
// reports. For 10 samples, 16-bit data needs 8 + 20 + 16 = 44 bytes, which fit in 48, while floats
// need 8 + 40 + 32 = 80 with nothing to spare.
TEST(LinePool, ReserveAndBindAmountsAgreeForEveryWidth) {
  EXPECT_EQ(LineBlockBytes(10, true), 48);
  EXPECT_EQ(LineBlockBytes(10, false), 80);
  for (int32_t width = 0; width < 2000; ++width) {
    for (bool sixteen : {true, false}) {
      LinePool pool;
      LineRecord record;
      ReserveLine(pool, record, width, sixteen);
      ASSERT_EQ(pool.reserved, LineBlockBytes(width, sixteen)) << width << " " << sixteen;
      // Room after the last sample: 16 bytes for 16-bit lines, 32 for floats.
      const int32_t sampleBytes = width * (sixteen ? 2 : 4);
      ASSERT_GE(pool.reserved - 8 - sampleBytes, sixteen ? 16 : 32);
    }
  }
}

TEST(LinePool, RecordsBindInReservationOrderWithoutOverlap) {
  LinePool pool;
  LineRecord a, b, c;
  ReserveLine(pool, a, 10, true);
  ReserveLine(pool, b, 7, false);
  ReserveLine(pool, c, 1, true);
  EXPECT_TRUE(a.pending);
  // While a record is pending, storage holds the pool's address; BindLine replaces it with the
  // address of the samples, 8 bytes into the block.
  EXPECT_EQ(a.storage, &pool);
  FinalisePool(pool);
  EXPECT_EQ(pool.capacity, 48 + LineBlockBytes(7, false) + LineBlockBytes(1, true));
  BindLine(pool, a);
  BindLine(pool, b);
  BindLine(pool, c);
  EXPECT_TRUE(a.ready);
  EXPECT_FALSE(a.pending);
  EXPECT_EQ(static_cast<uint8_t*>(a.storage), pool.buffer.get() + 8);
  EXPECT_EQ(static_cast<uint8_t*>(b.storage), pool.buffer.get() + 48 + 8);
  // The three bindings use up exactly what the three reservations counted.
  EXPECT_EQ(pool.handedOut, pool.capacity);
}

}  // namespace
}  // namespace txw2
