// SPDX-License-Identifier: BSD-2-Clause
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "bench/harness/peer_decoders.h"

namespace txw2::bench {
namespace {

// Feeds a codestream in memory to OpenJPEG through stream callbacks and copies the decoded
// components out. Read, Skip and Seek share one MemoryStream and keep its offset between 0 and
// size. DecodeWithOpenJpegScoped builds the stream and codec, runs the decoding steps and destroys
// everything before it returns; the unscoped form is the same call with a default scope.
struct MemoryStream {
  const uint8_t* data;
  OPJ_SIZE_T size;
  OPJ_SIZE_T offset;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // OpenJPEG takes -1, not 0, as the end of the stream.
  if (s->offset >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const OPJ_SIZE_T n = std::min(bytes, s->size - s->offset);
  std::memcpy(buffer, s->data + s->offset, n);
  s->offset += n;
  return n;
}

OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const OPJ_OFF_T left = static_cast<OPJ_OFF_T>(s->size - s->offset);
  // The move is clamped to the buffer and the distance really moved is returned: at offset 10 of
  // 100, a skip of 200 moves 90 and a skip of -20 moves -10.
  const OPJ_OFF_T n = std::clamp<OPJ_OFF_T>(bytes, -static_cast<OPJ_OFF_T>(s->offset), left);
  s->offset = static_cast<OPJ_SIZE_T>(static_cast<OPJ_OFF_T>(s->offset) + n);
  return n;
}

OPJ_BOOL Seek(OPJ_OFF_T position, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // The sign is tested before the cast, which would turn a negative position into a huge one. A
  // position equal to the size is allowed and means the end.
  if (position < 0 || static_cast<OPJ_SIZE_T>(position) > s->size) return OPJ_FALSE;
  s->offset = static_cast<OPJ_SIZE_T>(position);
  return OPJ_TRUE;
}

void CopyPlanes(const opj_image_t* image, std::vector<PeerPlane>* planes) {
  planes->clear();
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    PeerPlane plane;
    plane.width = static_cast<int32_t>(comp.w);
    plane.height = static_cast<int32_t>(comp.h);
    plane.precision = static_cast<int32_t>(comp.prec);
    plane.samples.assign(comp.data, comp.data + static_cast<size_t>(comp.w) * comp.h);
    planes->push_back(std::move(plane));
  }
}

}  // namespace

bool DecodeWithOpenJpeg(const std::vector<uint8_t>& codestream, std::vector<PeerPlane>* planes) {
  return DecodeWithOpenJpegScoped(codestream, PeerScope{}, planes);
}

bool DecodeWithOpenJpegScoped(const std::vector<uint8_t>& codestream, const PeerScope& scope,
                              std::vector<PeerPlane>* planes) {
  MemoryStream memory{codestream.data(), codestream.size(), 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  // No free function is given because memory is a local of this function; it outlives the stream,
  // which is destroyed below.
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_user_data_length(stream, codestream.size());
  opj_stream_set_read_function(stream, Read);
  opj_stream_set_skip_function(stream, Skip);
  opj_stream_set_seek_function(stream, Seek);

  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.cp_reduce = static_cast<OPJ_UINT32>(scope.reduction);
  parameters.cp_layer = static_cast<OPJ_UINT32>(scope.layers);
  opj_image_t* image = nullptr;
  // An empty or inverted rectangle means the whole picture, so the default scope sets no decode
  // area.
  const bool region = scope.x1 > scope.x0 && scope.y1 > scope.y0;
  // The chain fixes the order OpenJPEG needs: set up the codec, then its threads, then read the
  // header, which creates the image that the decode area and the decoding work on. The first
  // failure skips the rest.
  bool ok = opj_setup_decoder(codec, &parameters) && opj_codec_set_threads(codec, scope.threads) &&
            opj_read_header(stream, codec, &image) &&
            (!region || opj_set_decode_area(codec, image, scope.x0, scope.y0, scope.x1, scope.y1)) &&
            opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  // The planes are copied while the image still exists; it is destroyed next.
  if (ok && planes != nullptr) CopyPlanes(image, planes);
  opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

std::string OpenJpegVersion() { return opj_version(); }

}  // namespace txw2::bench
