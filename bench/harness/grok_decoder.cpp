// SPDX-License-Identifier: BSD-2-Clause
// Grok side of the peer decoders; built only when the Grok library is found
// (TXW2_BENCH_GROK), else the stubs at the end answer "not available".
#include "bench/harness/peer_decoders.h"

#if defined(TXW2_BENCH_GROK)
#include <grok.h>

#include <mutex>

namespace txw2::bench {
namespace {

void Quiet(const char*, void*) {}

uint32_t grokThreads = 1;

// Grok's thread pool is sized once per process: one thread, as for OpenJPEG,
// unless UseGrokThreads asked for more before.
void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    grk_initialize(nullptr, grokThreads);
    grk_set_msg_handlers(Quiet, nullptr, Quiet, nullptr, Quiet, nullptr);
  });
}

void CopyPlanes(const grk_image* image, std::vector<PeerPlane>* planes) {
  planes->clear();
  for (uint16_t c = 0; c < image->numcomps; ++c) {
    const grk_image_comp& comp = image->comps[c];
    PeerPlane plane;
    plane.width = static_cast<int32_t>(comp.w);
    plane.height = static_cast<int32_t>(comp.h);
    plane.precision = comp.prec;
    for (uint32_t y = 0; y < comp.h; ++y) {
      const int32_t* row = comp.data + static_cast<size_t>(y) * comp.stride;
      plane.samples.insert(plane.samples.end(), row, row + comp.w);
    }
    planes->push_back(std::move(plane));
  }
}

}  // namespace

bool GrokAvailable() { return true; }

void UseGrokThreads(uint32_t threads) { grokThreads = threads; }

bool DecodeWithGrok(const std::vector<uint8_t>& codestream, std::vector<PeerPlane>* planes) {
  InitialiseOnce();
  grk_decompress_core_params parameters{};
  grk_decompress_set_default_params(&parameters);
  grk_stream_params stream{};
  stream.buf = const_cast<uint8_t*>(codestream.data());
  stream.len = codestream.size();
  grk_codec* codec = grk_decompress_init(&stream, &parameters);
  if (codec == nullptr) return false;
  grk_header_info header{};
  bool ok = grk_decompress_read_header(codec, &header) && grk_decompress(codec, nullptr);
  if (ok && planes != nullptr) {
    const grk_image* image = grk_decompress_get_composited_image(codec);
    ok = image != nullptr;
    if (ok) CopyPlanes(image, planes);
  }
  grk_object_unref(codec);
  return ok;
}

std::string GrokVersion() { return grk_version(); }

}  // namespace txw2::bench

#else

namespace txw2::bench {

bool GrokAvailable() { return false; }
void UseGrokThreads(uint32_t) {}
bool DecodeWithGrok(const std::vector<uint8_t>&, std::vector<PeerPlane>*) { return false; }
std::string GrokVersion() { return {}; }

}  // namespace txw2::bench

#endif
