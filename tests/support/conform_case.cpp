// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_case.h"

#include <sstream>

#include "tests/support/conform_expect.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

// Builds a complete test case and provides what is needed to judge a decode against it.
// PrepareCase runs the encoder, the reference decoder and then the muxer, leaving each stage's
// result in one PreparedCase that the later functions read. ExpectedOutput and OutputPlanes take
// the stride from the muxed frame's descriptor, so they need a case whose mux stage ran.
// DescribeByteMismatch works on plain buffers and words the result of comparing two of them.
bool SameGeometry(const Plane& a, const Plane& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

// Each stage feeds the next, and the first failure returns false. A true result alone does not
// promise a muxed frame: the caller must also look at muxMissing.
bool PrepareCase(const SourceShape& sourceShape, Encoder encoder, const std::string& options, int32_t quantSelector,
                 const std::string& dir, PreparedCase* prepared, bool* muxMissing, std::string* error) {
  *muxMissing = false;
  prepared->sourceShape = sourceShape;
  if (!EncodePicture(sourceShape, encoder, options, dir, &prepared->encoded, error)) return false;
  // Read from the codestream rather than inferred from the source kind, since ReferenceDecode is
  // told from it how to treat the components.
  prepared->colourTransform = CodestreamUsesColourTransform(ReadFile(prepared->encoded.codestream));
  if (sourceShape.kind == SourceKind::kRgb && !prepared->colourTransform) {
    *error = "the encoder did not apply the colour transform to an RGB source";
    return false;
  }
  const int32_t components = sourceShape.kind == SourceKind::kGrey ? 1 : 3;
  if (!ReferenceDecode(prepared->encoded.codestream, dir, components, prepared->colourTransform, &prepared->reference,
                       error)) {
    return false;
  }
  // Checked before the mux stage, so a case without txw2mux still has matching geometry. Chroma
  // planes are compared at their own subsampled size.
  for (int32_t c = 0; c < components; ++c) {
    if (!SameGeometry(prepared->reference[c], prepared->encoded.source[c])) {
      *error = "reference plane " + std::to_string(c) + " is " + std::to_string(prepared->reference[c].width) + "x" +
               std::to_string(prepared->reference[c].height) + ", the source's " +
               std::to_string(prepared->encoded.source[c].width) + "x" +
               std::to_string(prepared->encoded.source[c].height);
      return false;
    }
  }
  if (Txw2MuxPath().empty()) {
    *muxMissing = true;
    return true;
  }
  return MuxCodestream(prepared->encoded.codestream, dir, quantSelector, &prepared->muxed, error);
}

std::vector<uint8_t> ExpectedOutput(const PreparedCase& prepared, int32_t simdLevel, bool fromSource) {
  const std::vector<Plane>& planes = fromSource ? prepared.encoded.source : prepared.reference;
  const int32_t stride = prepared.muxed.descriptor.stride;
  switch (prepared.sourceShape.kind) {
    case SourceKind::kGrey:
      return ExpectedGreyOutput(planes[0], stride, simdLevel, kUntouched);
    case SourceKind::kRgb:
      return ExpectedColourOutput(planes, stride, kUntouched);
    case SourceKind::kYcc:
      // Three-component pictures use the vector arithmetic at level 2 alone, whereas the grey path
      // uses it from any nonzero level.
      return ExpectedYccOutput(planes, prepared.sourceShape.factor, stride, simdLevel == 2, kUntouched);
  }
  return {};
}

std::vector<Plane> OutputPlanes(const PreparedCase& prepared, const std::vector<uint8_t>& output) {
  const FrameDescriptor& d = prepared.muxed.descriptor;
  if (prepared.sourceShape.kind == SourceKind::kGrey) {
    return {ReadGreyOutput(output, d.width, d.height, d.stride, prepared.sourceShape.bits)};
  }
  return ReadRgbOutput(output, d.width, d.height, d.stride);
}

int32_t OutputPeak(const PreparedCase& prepared) {
  // Depths up to 8 bits come out as bytes, hence 255; a 12-bit picture gives 4095.
  if (prepared.sourceShape.kind != SourceKind::kGrey || prepared.sourceShape.bits <= 8) return 255;
  return (1 << prepared.sourceShape.bits) - 1;
}

std::string DescribeByteMismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t stride,
                                 int32_t bytesPerPixel) {
  if (got.size() != want.size()) {
    return "output has " + std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size());
  }
  size_t differing = 0;
  // The buffer size serves as "no difference yet", as no valid index equals it.
  size_t first = got.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      ++differing;
      if (first == got.size()) first = i;
    }
  }
  if (differing == 0) return "identical";
  std::ostringstream text;
  // With stride 512 and 3 bytes a pixel, index 1237 is row 2, byte 213, which is column 71, byte
  // 0.
  const size_t row = first / static_cast<size_t>(stride);
  const size_t offset = first % static_cast<size_t>(stride);
  text << differing << " of " << got.size() << " bytes differ; first at row " << row << ", byte " << offset;
  // Passing 0 leaves the column out, which suits packed layouts where a pixel is not a whole
  // number of bytes.
  if (bytesPerPixel > 0) text << " (column " << offset / bytesPerPixel << ", byte " << offset % bytesPerPixel << ")";
  text << ": got " << static_cast<int>(got[first]) << ", want " << static_cast<int>(want[first]);
  return text.str();
}

}  // namespace txw2::test
