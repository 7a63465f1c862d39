// SPDX-License-Identifier: BSD-2-Clause
// Running the black-box pipeline of the end-to-end suite: external encoders and
// the reference decoder, txw2mux, and DecodeFrame over exactly sized buffers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_options.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "tests/support/conform_picture.h"

namespace txw2::test {

struct CommandResult {
  int32_t exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs a program with its arguments (no shell interpretation of their contents).
CommandResult RunCommand(const std::vector<std::string>& args);
// Full path of a program found on PATH, empty when there is none.
std::string FindProgram(const std::string& name);
// build*/bin/txw2mux of this build tree, empty while it has not been built.
std::string Txw2MuxPath();

// Decodes a codestream with opj_decompress into its component planes. With
// `colourInverted` the reference inverts a colour transform itself and the
// planes are red, green, blue; otherwise each component is decoded alone, as
// coded (so no colour conversion or chroma upsampling of the reference applies).
// `extra` goes to every opj_decompress run (for example -r N or -l L).
bool ReferenceDecode(const std::string& codestream, const std::string& dir, int32_t components, bool colourInverted,
                     std::vector<Plane>* planes, std::string* error, const std::vector<std::string>& extra = {});

struct MuxedFrame {
  std::vector<uint8_t> frame;
  FrameDescriptor descriptor{};  // inputLength and stride filled in for decoding
  std::string report;            // the tool's line on stdout
};

// txw2mux [--qsel N] -o frame.txw2 --descriptor-out desc.bin codestream
bool MuxCodestream(const std::string& codestream, const std::string& dir, int32_t quantSelector, MuxedFrame* muxed,
                   std::string* error);

struct DecodeOutcome {
  int32_t result = 0;
  std::vector<uint8_t> output;  // stride x height bytes
  bool wroteBeyondPicture = false;
};

// DecodeFrame over an exactly sized copy of `frame` into a picture of
// descriptor.stride x descriptor.height bytes filled with `fill` beforehand.
// The sanitiser build allocates the picture exactly so that it catches any
// write past it; the plain build checks a guard zone behind it instead.
DecodeOutcome DecodeOnce(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor, uint8_t fill);

// DecodeFrameWith and a scope, into a picture of the scope's stride x height
// bytes (ScopedPictureOf), guarded as DecodeOnce's. `picture` receives the
// geometry; a scope it refuses gives its result and an empty output.
DecodeOutcome DecodeScoped(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor,
                           const DecodeScope& scope, uint8_t fill, ScopedPicture* picture,
                           TaskRunner* runner = nullptr);

inline constexpr int32_t kDecodeOk = 1;

}  // namespace txw2::test

// Ends a decode case as failed when DecodeFrame refuses a valid frame.
#define TXW2_ASSERT_DECODED(result) ASSERT_EQ((result), ::txw2::test::kDecodeOk) << "DecodeFrame refused a valid frame"

// Ends a case as failed when the build tree has no txw2mux.
#define TXW2_ASSERT_MUX_BUILT() ASSERT_FALSE(::txw2::test::Txw2MuxPath().empty()) << "txw2mux not built"
