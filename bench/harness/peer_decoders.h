// SPDX-License-Identifier: BSD-2-Clause
// The peer decoders of the frame benchmark, each decoding a whole JPEG 2000
// codestream from memory on one thread into its own component planes (no
// conversion to 8-bit RGB). Each call creates and destroys everything it
// uses, as DecodeFrame does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txw2::bench {

// One decoded component: 32-bit samples as the peer delivers them.
struct PeerPlane {
  int32_t width = 0;
  int32_t height = 0;
  int32_t precision = 0;
  std::vector<int32_t> samples;
};

// Decodes with OpenJPEG; when planes is not null the decoded components are
// copied there (outside any timing). False when OpenJPEG refuses the stream.
bool DecodeWithOpenJpeg(const std::vector<uint8_t>& codestream, std::vector<PeerPlane>* planes);

// Less than the whole codestream: resolution levels dropped, a region of the
// full-resolution picture ([x0, x1) x [y0, y1); none when empty), a layer
// limit (0: every layer) — opj_decompress -r, -d and -l.
struct PeerScope {
  int32_t reduction = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t layers = 0;
  int32_t threads = 1;  // OpenJPEG's own threads (opj_codec_set_threads)
};
bool DecodeWithOpenJpegScoped(const std::vector<uint8_t>& codestream, const PeerScope& scope,
                              std::vector<PeerPlane>* planes);
std::string OpenJpegVersion();

// Grok, when the benchmark was built with it.
bool GrokAvailable();
// Grok sizes its thread pool once per process, on its first decode: the
// threads it will use (default 1). Without effect after the first decode.
void UseGrokThreads(uint32_t threads);
bool DecodeWithGrok(const std::vector<uint8_t>& codestream, std::vector<PeerPlane>* planes);
std::string GrokVersion();

}  // namespace txw2::bench
