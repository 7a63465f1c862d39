// SPDX-License-Identifier: BSD-2-Clause
// What the scalar and vectorised colour converters share: the ICT weights of
// ISO/IEC 15444-1 G.3 (1.402, 0.344136, 0.714136, 1.772) in 14-bit fixed
// point, and the final clip to a byte.
#pragma once

#include <cstdint>

namespace txw2 {

inline constexpr int32_t kWeightC2ToByte0 = 22970;
inline constexpr int32_t kWeightC1ToByte1 = 5638;
inline constexpr int32_t kWeightC2ToByte1 = 11700;
inline constexpr int32_t kWeightC1ToByte2 = 29032;

// The vectorised form applies the weights as (C x w) >> 19: the high half of
// the 16 x 16 product, then 3 more bits.
inline constexpr int16_t kVectorC2ToByte0 = kWeightC2ToByte0;
inline constexpr int16_t kVectorC1ToByte1 = kWeightC1ToByte1;
inline constexpr int16_t kVectorC2ToByte1 = kWeightC2ToByte1;
inline constexpr int16_t kVectorC1ToByte2 = kWeightC1ToByte2;

inline uint8_t ClipToByte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

}  // namespace txw2
