// SPDX-License-Identifier: BSD-2-Clause
// The seed of a test that draws random input: TXW2_SEED when it is set (a
// decimal or 0x number), else a fresh one; printed either way, so that a
// failing run repeats with TXW2_SEED=<printed seed>.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace txw2::test {

inline uint32_t PrintedSeed(const char* what) {
  const char* fixed = std::getenv("TXW2_SEED");
  const uint32_t seed = fixed != nullptr && *fixed != '\0' ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0))
                                                           : std::random_device{}();
  std::printf("%s seed %u (TXW2_SEED=%u repeats it)\n", what, seed, seed);
  return seed;
}

}  // namespace txw2::test
