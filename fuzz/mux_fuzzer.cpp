// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: txw2mux's codestream-to-frame conversion over an exactly sized
// copy of the input. A refusal is a clean outcome; a frame it produces is
// never longer than the input (the tile-parts are copied and the main header's
// moved segments inserted once, SOC, SIZ and the dropped segments left out).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/mux/frame_mux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> input(new uint8_t[size]);
  if (size > 0) std::memcpy(input.get(), data, size);
  const int32_t quantSelector = size > 0 ? data[size - 1] % 8 : 0;
  txw2::mux::MuxOutput out;
  std::string error;
  if (!txw2::mux::MuxCodestream(input.get(), size, quantSelector, &out, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  (void)txw2::mux::DescriptorBlock(out.descriptor);
  (void)txw2::mux::Describe(out);
  if (out.frame.size() > size) std::abort();
  return 0;
}
