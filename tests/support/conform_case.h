// SPDX-License-Identifier: BSD-2-Clause
// One end-to-end case: source picture -> encoder -> codestream -> reference
// decode and txw2mux frame, and the output pictures a decode must produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/conform_encode.h"
#include "tests/support/conform_picture.h"
#include "tests/support/conform_run.h"

namespace txw2::test {

struct PreparedCase {
  SourceShape sourceShape;
  EncodedPicture encoded;
  bool colourTransform = false;  // the codestream's COD asks for the RCT or ICT
  std::vector<Plane> reference;  // opj_decompress: colours if colourTransform, else components
  MuxedFrame muxed;
};

inline constexpr uint8_t kUntouched = 0xC3;  // what the output picture holds before a decode

// Encodes, decodes with the reference and muxes. `error` says which stage failed.
// While txw2mux is not built, `muxMissing` is set and the case is prepared up to
// the reference decode.
bool PrepareCase(const SourceShape& sourceShape, Encoder encoder, const std::string& options, int32_t quantSelector,
                 const std::string& dir, PreparedCase* prepared, bool* muxMissing, std::string* error);

// The output picture the decode must write at `simdLevel`, computed from the
// reference's planes or (`fromSource`) from the source picture.
std::vector<uint8_t> ExpectedOutput(const PreparedCase& prepared, int32_t simdLevel, bool fromSource);

// The output read back as planes on the scale PSNR is measured on, and that scale's peak.
std::vector<Plane> OutputPlanes(const PreparedCase& prepared, const std::vector<uint8_t>& output);
int32_t OutputPeak(const PreparedCase& prepared);

// "1234 of 5000 bytes differ; first at row r, column c, byte b: got X, want Y".
std::string DescribeByteMismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t stride,
                                 int32_t bytesPerPixel);

}  // namespace txw2::test
