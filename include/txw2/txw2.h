/* SPDX-License-Identifier: BSD-2-Clause
 * Copyright (c) 2026 The TXW2 authors
 *
 * libtxw2, the TXW2 frame decoder, for C and for other languages' foreign
 * function interfaces (plain structs of 32-bit fields, no callbacks). Link
 * with `pkg-config --cflags --libs txw2` or CMake's txw2::txw2. C++ programs
 * may use txw2/txw2.hpp instead, which also takes the caller's own threads.
 *
 * A TXW2 frame is a wavelet codestream of JPEG 2000 Part 1 tile-parts that
 * begins with the SOT marker of its first tile-part. The picture geometry
 * travels once per stream in the frame descriptor (txw2_descriptor), which a
 * stream carries as a descriptor block: fifteen little-endian 32-bit fields.
 *
 *   txw2_descriptor_from_block   the descriptor of a stream's block
 *   txw2_decoder_create          a decoder with its worker threads
 *   txw2_picture_of              size, stride and bytes of the picture to expect
 *   txw2_decode                  one frame into the caller's buffer
 *   txw2_result_name             "TXW2_ERR_DATA" for -533
 *
 * Output layouts: 24 bits per pixel is RGB24, 3 bytes a pixel (red, green,
 * blue); one component of 8 bits or fewer is one byte a pixel, 16 bits two
 * bytes little-endian, 12 bits three bytes a pair of pixels. Row 0 is the top
 * row; rows lie `stride` bytes apart.
 *
 * Example, one frame and its 64-byte descriptor block already in memory:
 *
 *   txw2_descriptor d;
 *   txw2_picture picture;
 *   if (txw2_descriptor_from_block(block, 64, &d) != TXW2_OK) return 1;
 *   txw2_decoder* decoder = txw2_decoder_create(0);  // every processor
 *   if (decoder == NULL) return 1;
 *   int32_t result = txw2_picture_of(&d, NULL, &picture);
 *   uint8_t* pixels = result == TXW2_OK ? malloc(picture.bytes) : NULL;
 *   if (pixels != NULL) {
 *     result = txw2_decode(decoder, frame, frame_length, &d, NULL, pixels, picture.bytes);
 *   }
 *   printf("%s\n", txw2_result_name(result));
 *   free(pixels);
 *   txw2_decoder_destroy(decoder);
 */
#ifndef TXW2_TXW2_H
#define TXW2_TXW2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: TXW2_OK, or a negative code. The values are those of the
 * C++ interface's DEC_OK and DEC_ERR_* codes. */
#define TXW2_OK 1
/* The three components are not sampled in one of the supported ways. */
#define TXW2_ERR_SAMPLING (-1)
/* Packet data is malformed or runs out. */
#define TXW2_ERR_DATA (-533)
/* A parameter or the tile-part structure is missing, out of range or
 * inconsistent; also a null pointer, an input longer than 4 GiB, or an
 * output buffer too small for the picture. */
#define TXW2_ERR_PARAM (-536)
/* A marker stands where the codestream structure does not allow it. */
#define TXW2_ERR_MARKER (-539)
/* The decode needs more memory than the process can have; everything the
 * frame allocated has been freed again. */
#define TXW2_ERR_MEMORY (-540)
/* The scope cannot be met: a reduction beyond a component's decomposition
 * levels or outside 0 to 32, a region that is empty, reaches outside the
 * picture or vanishes under the reduction, a layer limit below 0. Nothing
 * is written. */
#define TXW2_ERR_SCOPE (-541)

/* The frame descriptor, field for field the fifteen 32-bit fields of a
 * stream's descriptor block (60 bytes, in this order). */
typedef struct txw2_descriptor {
  uint32_t size;      /* 60 */
  uint32_t reserved1; /* carried, not interpreted */
  uint32_t reserved2;
  uint32_t reserved3;
  uint32_t input_length;  /* set by txw2_decode from its input_length */
  int32_t stride;         /* bytes between output rows of the whole picture */
  int32_t bits_per_pixel; /* 24: three 8-bit components; else one of that depth */
  int32_t sampling_code;  /* 111111, 112222 or 114444: chroma full, halved, quartered */
  int32_t quant_selector; /* selects the base quantisation step */
  int32_t width;
  int32_t height;
  uint32_t reserved11;
  uint32_t reserved12;
  uint32_t reserved13; /* 0 */
  int32_t simd_level;  /* set by txw2_decode: the processor's */
} txw2_descriptor;

/* Which part of the frame to decode. A null scope, or one of zeros, is the
 * whole frame. */
typedef struct txw2_scope {
  /* Resolution levels dropped from the top: the picture is
   * ceil(width / 2^r) x ceil(height / 2^r), chroma keeps its sampling. */
  int32_t reduction;
  /* A rectangle of the full-resolution picture, in pixels from its top left;
   * region_width and region_height 0: the whole picture. Under a reduction
   * the picture is the region's rectangle on the reduced grid. */
  int32_t region_x;
  int32_t region_y;
  int32_t region_width;
  int32_t region_height;
  /* Quality layers decoded, from 1; 0: every layer. */
  int32_t layer_limit;
} txw2_scope;

/* The picture a decode writes. */
typedef struct txw2_picture {
  int32_t width;
  int32_t height;
  int32_t stride; /* the descriptor's for the whole picture; a smaller one
                     has the RGB24 stride of its own width */
  size_t bytes;   /* stride x height: what the output buffer must hold */
} txw2_picture;

typedef struct txw2_decoder txw2_decoder;

/* "major.minor.patch" of the library. */
const char* txw2_version(void);

/* The code's name ("TXW2_ERR_DATA"), or "TXW2_ERR_UNKNOWN" for a value that
 * is none of them. Never null. */
const char* txw2_result_name(int32_t result);

/* Reads the descriptor from a stream's descriptor block (its first 60 bytes,
 * fifteen little-endian 32-bit fields) and fills the fields a decoding host
 * owns: size 60, stride the row bytes of the width rounded up to 4 (the
 * RGB24 stride for 24 bits per pixel), input length, reserved13 and SIMD
 * level 0. TXW2_ERR_PARAM for a null pointer or fewer than 60 bytes. */
int32_t txw2_descriptor_from_block(const uint8_t* block, size_t length, txw2_descriptor* descriptor);

/* A decoder that decodes on `threads` threads, the calling one among them:
 * 0 or less one per processor, 1 the calling thread alone. Its worker
 * threads are started here and kept until txw2_decoder_destroy; when none can
 * be started it decodes on the calling thread. Null when memory runs out. */
txw2_decoder* txw2_decoder_create(int32_t threads);

/* Stops the decoder's threads and frees it; null is ignored. */
void txw2_decoder_destroy(txw2_decoder* decoder);

/* The threads a decode of this decoder runs on, the calling one included. */
int32_t txw2_decoder_threads(const txw2_decoder* decoder);

/* The picture a decode of `scope` (null: the whole frame) writes for this
 * descriptor. TXW2_OK, TXW2_ERR_SCOPE, or TXW2_ERR_PARAM for a picture
 * without pixels or a stride too small for its rows. Whether a reduction
 * fits the frame's decomposition levels is known only to txw2_decode. */
int32_t txw2_picture_of(const txw2_descriptor* descriptor, const txw2_scope* scope, txw2_picture* picture);

/* Decodes the frame of `input_length` bytes at `input` into `output`, a
 * buffer of `output_size` bytes, for the descriptor (not changed) and the
 * scope (null: the whole frame). The picture is that of txw2_picture_of.
 * Returns TXW2_OK or a negative code; a frame that fails part way leaves the
 * rows decoded so far. Never reads outside the input nor writes outside the
 * output. A decoder decodes one frame at a time: use one decoder per thread
 * that decodes. */
int32_t txw2_decode(txw2_decoder* decoder, const uint8_t* input, size_t input_length, const txw2_descriptor* descriptor,
                    const txw2_scope* scope, uint8_t* output, size_t output_size);

#ifdef __cplusplus
}
#endif

#endif /* TXW2_TXW2_H */
