// SPDX-License-Identifier: BSD-2-Clause
// Result codes of the codec. Every operation that can fail returns a signed
// 32-bit result: DEC_OK on success, one of the negative codes below otherwise.
#pragma once

#include <cstdint>

namespace txw2 {

enum : int32_t {
  DEC_OK = 1,
  // The three components are not sampled in one of the supported ways.
  DEC_ERR_SAMPLING = -1,
  // Packet data is malformed or runs out.
  DEC_ERR_DATA = -533,
  // A parameter or the tile-part structure is missing, out of range or inconsistent.
  DEC_ERR_PARAM = -536,
  // A marker stands where the codestream structure does not allow it.
  DEC_ERR_MARKER = -539,
  // The decode needs more memory than the process can have; everything the
  // frame allocated has been freed again.
  DEC_ERR_MEMORY = -540,
  // The decoding scope asked of DecodeFrameWith cannot be met: a reduction
  // beyond a component's decomposition levels, a region that is empty or
  // reaches outside the picture, or a layer limit below 1.
  DEC_ERR_SCOPE = -541,
};

// The code's name ("DEC_ERR_DATA"), or "failure" for a value that is none of them.
constexpr const char* ResultCodeName(int32_t result) {
  switch (result) {
    case DEC_OK:
      return "DEC_OK";
    case DEC_ERR_SAMPLING:
      return "DEC_ERR_SAMPLING";
    case DEC_ERR_DATA:
      return "DEC_ERR_DATA";
    case DEC_ERR_PARAM:
      return "DEC_ERR_PARAM";
    case DEC_ERR_MARKER:
      return "DEC_ERR_MARKER";
    case DEC_ERR_MEMORY:
      return "DEC_ERR_MEMORY";
    case DEC_ERR_SCOPE:
      return "DEC_ERR_SCOPE";
    default:
      return "failure";
  }
}

}  // namespace txw2
