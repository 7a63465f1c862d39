// SPDX-License-Identifier: BSD-2-Clause
// Copyright (c) 2026 The TXW2 authors
//
// libtxw2, the TXW2 frame decoder, for C++ (C++17 or later). Link with
// `pkg-config --cflags --libs txw2` or, in CMake, find_package(txw2) and the
// target txw2::txw2. For C and other languages see txw2/txw2.h.
//
// A TXW2 frame is a wavelet codestream of JPEG 2000 Part 1 tile-parts that
// begins with the SOT marker of its first tile-part: no SOC, no main header.
// What a main header would say (picture size, one or three components, depth,
// chroma sampling, quantisation step) travels once per stream in the 60-byte
// frame descriptor. One call decodes one frame, whole in memory, into the
// caller's picture:
//
//   FrameDescriptor     the stream's geometry plus the per-call fields: output
//                       row stride, input length, SIMD level
//                       (frame_descriptor.h); FrameDescriptorFromBlock reads
//                       it from a stream's descriptor block, RgbStride gives
//                       the RGB24 row stride of a width.
//   DecodeFrame         decodes the whole frame (decode_frame.h).
//   DecodeFrameWith     the same with DecodeOptions: a DecodeScope (reduced
//                       resolution, a region, fewer quality layers) and a
//                       TaskRunner that lends worker threads
//                       (decode_options.h). ScopedPictureOf gives the size and
//                       stride of a scope's picture before the decode.
//   DEC_OK, DEC_ERR_*   the result codes; ResultCodeName names them
//                       (result_codes.h).
//   TaskRunner          the interface a caller's thread pool implements
//                       (task_runner.h); ThreadPool is a ready one, made once
//                       and lent to every decode after that (thread_pool.h).
//   CodecVersion        "major.minor.patch" of the library.
//
// Output layouts: 24 bits per pixel is RGB24, 3 bytes a pixel (red, green,
// blue), rows usually padded to 4 bytes (RgbStride); one
// component of 8 bits or fewer is one byte a pixel, 16 bits two bytes
// little-endian, 12 bits three bytes a pair of pixels. Row 0 is the top row.
//
// Every function is safe to call from several threads at once on different
// frames; nothing of one frame survives to the next. Bad input never crashes:
// it gets a result code.
//
// Example: the whole frame on four threads.
//
//   txw2::FrameDescriptor descriptor = txw2::FrameDescriptorFromBlock(block);
//   descriptor.stride = static_cast<int32_t>(txw2::RgbStride(descriptor.width));
//   descriptor.inputLength = static_cast<uint32_t>(frame.size());
//   std::vector<uint8_t> picture(size_t(descriptor.stride) * descriptor.height);
//   txw2::ThreadPool pool(3);  // three workers beside the calling thread
//   txw2::DecodeOptions options;
//   options.taskRunner = &pool;
//   int32_t result = txw2::DecodeFrameWith(frame.data(), picture.data(), &descriptor, options);
//   if (result != txw2::DEC_OK) std::fprintf(stderr, "%s\n", txw2::ResultCodeName(result));
#pragma once

#include "decode_frame.h"
#include "decode_options.h"
#include "frame_descriptor.h"
#include "result_codes.h"
#include "task_runner.h"
#include "thread_pool.h"
