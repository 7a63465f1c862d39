// SPDX-License-Identifier: BSD-2-Clause
// The C interface of libtxw2 (include/txw2/txw2.h) over DecodeFrameWith and
// the support library's thread pool. Nothing here throws across the
// interface: allocation failures become null or TXW2_ERR_MEMORY.
#include "txw2/txw2.h"

#include <cstddef>
#include <memory>
#include <new>

#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "codec/frontend/colour/output_view.h"
#include "platform/cpu_features.h"
#include "support/thread_pool.h"

using txw2::FrameDescriptor;

// The pool is owned here and ends with the decoder. The runner is a plain pointer that owns
// nothing, so it must not be used once the decoder is destroyed. Both are set once in
// txw2_decoder_create and only read afterwards.
struct txw2_decoder {
  std::unique_ptr<txw2::ThreadPool> pool;
  txw2::TaskRunner* runner = nullptr;  // none: the calling thread alone
  int32_t simdLevel = 0;
};

namespace {

// The result codes must have equal values on both sides, because codec results are returned
// through the C interface without translation.
static_assert(TXW2_OK == txw2::DEC_OK && TXW2_ERR_SAMPLING == txw2::DEC_ERR_SAMPLING &&
              TXW2_ERR_DATA == txw2::DEC_ERR_DATA && TXW2_ERR_PARAM == txw2::DEC_ERR_PARAM &&
              TXW2_ERR_MARKER == txw2::DEC_ERR_MARKER && TXW2_ERR_MEMORY == txw2::DEC_ERR_MEMORY &&
              TXW2_ERR_SCOPE == txw2::DEC_ERR_SCOPE);
// The C descriptor is the codec's, field for field.
static_assert(sizeof(txw2_descriptor) == sizeof(FrameDescriptor));
// Equal sizes alone would not notice two fields of the same width changing places, so the offsets
// are compared as well.
static_assert(offsetof(txw2_descriptor, input_length) == offsetof(FrameDescriptor, inputLength));
static_assert(offsetof(txw2_descriptor, stride) == offsetof(FrameDescriptor, stride));
static_assert(offsetof(txw2_descriptor, bits_per_pixel) == offsetof(FrameDescriptor, bitsPerPixel));
static_assert(offsetof(txw2_descriptor, sampling_code) == offsetof(FrameDescriptor, samplingCode));
static_assert(offsetof(txw2_descriptor, quant_selector) == offsetof(FrameDescriptor, quantSelector));
static_assert(offsetof(txw2_descriptor, width) == offsetof(FrameDescriptor, width));
static_assert(offsetof(txw2_descriptor, height) == offsetof(FrameDescriptor, height));
static_assert(offsetof(txw2_descriptor, simd_level) == offsetof(FrameDescriptor, simdLevel));

// The values are positional and follow the field order of FrameDescriptor. Swapping two integers
// here would still compile, so a new or moved field must be changed here and in
// txw2_descriptor_from_block together.
FrameDescriptor ToCodec(const txw2_descriptor& d) {
  return FrameDescriptor{d.size,   d.reserved1,      d.reserved2,     d.reserved3,      d.input_length,
                         d.stride, d.bits_per_pixel, d.sampling_code, d.quant_selector, d.width,
                         d.height, d.reserved11,     d.reserved12,    d.reserved13,     d.simd_level};
}

// A null scope gives the codec's default scope, which is how callers of the C interface ask for no
// restriction.
txw2::DecodeScope ToCodec(const txw2_scope* scope) {
  txw2::DecodeScope s;
  if (scope == nullptr) return s;
  s.reduction = scope->reduction;
  // A region of size 0 by 0 means none was given, and its x and y are then ignored. If only one
  // side is 0, as in 64 by 0, the region is passed on as it stands and not taken for the whole
  // picture.
  if (scope->region_width != 0 || scope->region_height != 0) {
    s.region = txw2::PictureRegion{scope->region_x, scope->region_y, scope->region_width, scope->region_height};
  }
  // 0 is every layer here; a negative limit stays below 1 and is refused.
  if (scope->layer_limit != 0) s.layerLimit = scope->layer_limit;
  return s;
}

// The scope's picture, with the bytes its rows span checked against the stride.
int32_t PictureOf(const FrameDescriptor& descriptor, const txw2::DecodeScope& scope, txw2_picture* out) {
  txw2::ScopedPicture picture;
  // The output picture is written only after every check has passed, so a failing call leaves it
  // as it was.
  const int32_t result = txw2::ScopedPictureOf(descriptor, scope, &picture);
  if (result != txw2::DEC_OK) return result;
  // A row may fill the stride exactly but not exceed it: with 300 row bytes, a stride of 300
  // passes and 299 is refused.
  if (picture.stride <= 0 || txw2::OutputRowBytes(descriptor.bitsPerPixel, picture.width) > picture.stride) {
    return txw2::DEC_ERR_PARAM;
  }
  out->width = picture.width;
  out->height = picture.height;
  out->stride = picture.stride;
  // Both factors are widened before the multiplication, so the product is not formed in 32 bits.
  // The last row is counted with its full stride here.
  out->bytes = static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height);
  return txw2::DEC_OK;
}

}  // namespace

extern "C" {

const char* txw2_version(void) { return txw2::CodecVersion(); }

// The names are string literals: they stay valid for the life of the program and the caller must
// not free them. Any other number gets the name in the default case.
const char* txw2_result_name(int32_t result) {
  switch (result) {
    case TXW2_OK:
      return "TXW2_OK";
    case TXW2_ERR_SAMPLING:
      return "TXW2_ERR_SAMPLING";
    case TXW2_ERR_DATA:
      return "TXW2_ERR_DATA";
    case TXW2_ERR_PARAM:
      return "TXW2_ERR_PARAM";
    case TXW2_ERR_MARKER:
      return "TXW2_ERR_MARKER";
    case TXW2_ERR_MEMORY:
      return "TXW2_ERR_MEMORY";
    case TXW2_ERR_SCOPE:
      return "TXW2_ERR_SCOPE";
    default:
      return "TXW2_ERR_UNKNOWN";
  }
}

// The length has to cover a whole FrameDescriptor before the block is read. The stride is not
// taken from the block but computed from the width and the bits per pixel.
int32_t txw2_descriptor_from_block(const uint8_t* block, size_t length, txw2_descriptor* descriptor) {
  if (block == nullptr || descriptor == nullptr || length < sizeof(FrameDescriptor)) return TXW2_ERR_PARAM;
  const FrameDescriptor d = txw2::FrameDescriptorFromBlock(block);
  const int64_t rowBytes = txw2::OutputRowBytes(d.bitsPerPixel, d.width);
  // Rounds the row up to a multiple of 4: 301 becomes 304 and 300 stays 300. The sum is made in 64
  // bits, and a stride too large for int32_t is stored as 0.
  const int64_t stride = (rowBytes + 3) & ~int64_t{3};
  *descriptor = txw2_descriptor{d.size,         d.reserved1,    d.reserved2,
                                d.reserved3,    d.inputLength,  stride > INT32_MAX ? 0 : static_cast<int32_t>(stride),
                                d.bitsPerPixel, d.samplingCode, d.quantSelector,
                                d.width,        d.height,       d.reserved11,
                                d.reserved12,   d.reserved13,   d.simdLevel};
  return TXW2_OK;
}

// Zero and every negative thread count are passed on as the single setting -1. The result is null
// when the decoder itself cannot be allocated.
txw2_decoder* txw2_decoder_create(int32_t threads) {
  txw2_decoder* decoder = new (std::nothrow) txw2_decoder;
  if (decoder == nullptr) return nullptr;
  // No pool when no thread can be started: the decodes run on the calling thread.
  decoder->runner = txw2::PoolFor(&decoder->pool, txw2::ThreadsForSetting(threads <= 0 ? -1 : threads));
  // Queried once per decoder; txw2_decode puts this level into each descriptor it uses.
  decoder->simdLevel = txw2::QuerySimdLevel();
  return decoder;
}

// Null is accepted, as delete ignores it. No decode may still be running on this decoder, since it
// borrows the runner.
void txw2_decoder_destroy(txw2_decoder* decoder) { delete decoder; }

int32_t txw2_decoder_threads(const txw2_decoder* decoder) {
  if (decoder == nullptr) return 0;
  // The calling thread is counted on top of the workers, so 3 workers are reported as 4 threads.
  return decoder->runner == nullptr ? 1 : decoder->runner->WorkerCount() + 1;
}

// Runs the same geometry check as txw2_decode without needing a decoder or input, so a caller can
// size its output buffer first.
int32_t txw2_picture_of(const txw2_descriptor* descriptor, const txw2_scope* scope, txw2_picture* picture) {
  if (descriptor == nullptr || picture == nullptr) return TXW2_ERR_PARAM;
  return PictureOf(ToCodec(*descriptor), ToCodec(scope), picture);
}

int32_t txw2_decode(txw2_decoder* decoder, const uint8_t* input, size_t input_length, const txw2_descriptor* descriptor,
                    const txw2_scope* scope, uint8_t* output, size_t output_size) {
  if (decoder == nullptr || input == nullptr || descriptor == nullptr || output == nullptr) return TXW2_ERR_PARAM;
  // The descriptor holds the length in 32 bits; a longer input is refused because the cast below
  // would cut it.
  if (input_length > UINT32_MAX) return TXW2_ERR_PARAM;
  // Works on a copy: the caller's descriptor stays unchanged, and its input_length and simd_level
  // are replaced by the argument and the decoder's level.
  FrameDescriptor d = ToCodec(*descriptor);
  d.inputLength = static_cast<uint32_t>(input_length);
  d.simdLevel = decoder->simdLevel;
  txw2::DecodeOptions options;
  options.scope = ToCodec(scope);
  options.taskRunner = decoder->runner;
  txw2_picture picture;
  if (const int32_t result = PictureOf(d, options.scope, &picture); result != TXW2_OK) return result;
  // The last row ends at its row bytes, not at the stride.
  const size_t last = static_cast<size_t>(picture.height - 1) * static_cast<size_t>(picture.stride) +
                      static_cast<size_t>(txw2::OutputRowBytes(d.bitsPerPixel, picture.width));
  // With 2 rows, a stride of 304 and 301 row bytes, 304 + 301 = 605 bytes are enough, although the
  // picture reports 608.
  if (output_size < last) return TXW2_ERR_PARAM;
  return txw2::DecodeFrameWith(input, output, &d, options);
}

}  // extern "C"
