// SPDX-License-Identifier: BSD-2-Clause
// Test-side writer of packet header bits with the bit stuffing of
// ISO/IEC 15444-1 B.10.1 (a byte after 0xFF carries only 7 bits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txw2::test {

class HeaderBitWriter {
 public:
  void Bit(uint32_t bit) {
    if (free_ == 0) {
      free_ = !bytes_.empty() && bytes_.back() == 0xFF ? 7 : 8;
      bytes_.push_back(0);
    }
    --free_;
    if (bit) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (1u << free_));
  }
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit(i < 32 ? (value >> i) & 1u : 0u);
  }
  // A string of '0' and '1'; other characters are ignored.
  void Pattern(const std::string& bits) {
    for (char c : bits) {
      if (c == '0' || c == '1') Bit(c == '1');
    }
  }
  // Pads to a byte boundary with 0 bits and adds the stuffing byte after a final 0xFF.
  std::vector<uint8_t> Finish() {
    free_ = 0;
    if (!bytes_.empty() && bytes_.back() == 0xFF) bytes_.push_back(0);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  int free_ = 0;
};

// Table B.4 codeword for a number of coding passes.
inline void WritePassCount(HeaderBitWriter& w, int n) {
  if (n == 1) {
    w.Bits(0, 1);
  } else if (n == 2) {
    w.Bits(2, 2);
  } else if (n <= 5) {
    w.Bits(3, 2);
    w.Bits(static_cast<uint32_t>(n - 3), 2);
  } else if (n <= 36) {
    w.Bits(15, 4);
    w.Bits(static_cast<uint32_t>(n - 6), 5);
  } else {
    w.Bits(0x1FF, 9);
    w.Bits(static_cast<uint32_t>(n - 37), 7);
  }
}

}  // namespace txw2::test
