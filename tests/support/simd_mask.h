// SPDX-License-Identifier: BSD-2-Clause
// Tests that force a set of vector forms: the mask is set for the scope and
// the one in force before is put back.
#pragma once

#include <cstdint>

#include "codec/common/simd_features.h"

namespace txw2::test {

class ScopedSimdMask {
 public:
  explicit ScopedSimdMask(uint32_t mask) : previous_(SetSimdMaskForTesting(mask)) {}
  ~ScopedSimdMask() { SetSimdMaskForTesting(previous_); }
  ScopedSimdMask(const ScopedSimdMask&) = delete;
  ScopedSimdMask& operator=(const ScopedSimdMask&) = delete;

 private:
  uint32_t previous_;
};

// The masks a frame-level test runs under: the models, SSE2 only, SSE2 with
// SSSE3, and everything; those the processor cannot honour are left out.
inline constexpr uint32_t kSimdTestMasks[] = {0, kSimdSse2, kSimdSse2 | kSimdSsse3, kSimdAllFeatures};

}  // namespace txw2::test
