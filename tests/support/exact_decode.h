// SPDX-License-Identifier: BSD-2-Clause
// DecodeFrame (or DecodeFrameWith) over exactly sized buffers: the frame is copied into an
// allocation of its input length and the picture is exactly |stride| x height
// bytes (a negative stride's rows laid out bottom-up from the last row), so that under AddressSanitizer any read past
// the frame or write past the picture is reported at the faulting access. The input's choice of vector forms holds for
// the decode.
//
// A declared input length beyond the frame, or a picture of more than 16 MiB,
// is an anonymous mapping made without reserving memory (pages cost nothing
// until written), the buffer placed so that it ends within 8 bytes of where the
// mapping's last readable page ends, with an inaccessible page on each side and
// the slack around it poisoned: a read or a write past either end still faults.
#pragma once

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "tests/support/fuzz_input.h"

namespace txw2::fuzz {

// DecodeExactly's result when the buffers cannot be had (a picture beyond what
// the address space can map); no result code is 0.
inline constexpr int32_t kNotDecoded = 0;

inline constexpr uint64_t kMaxMappedBytes = uint64_t{1} << 40;
inline constexpr uint64_t kMaxHeapPicture = uint64_t{16} << 20;

class GuardedRegion {
 public:
  GuardedRegion() = default;
  GuardedRegion(const GuardedRegion&) = delete;
  GuardedRegion& operator=(const GuardedRegion&) = delete;
  ~GuardedRegion() {
    if (base_ == nullptr) return;
    // Poison left behind would mark whatever is mapped there next. Only the
    // slack is unpoisoned: the shadow of the whole range is an eighth of its
    // size, and writing it would cost that much memory.
    ASAN_UNPOISON_MEMORY_REGION(data_ - head_, static_cast<size_t>(head_));
    ASAN_UNPOISON_MEMORY_REGION(data_ + bytes_, static_cast<size_t>(tail_));
    munmap(base_, total_);
  }

  // False when the mapping cannot be made.
  bool Map(uint64_t bytes) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t span = (bytes + page - 1) / page * page;
    void* base = mmap(nullptr, span + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<uint8_t*>(base);
    total_ = span + 2 * page;
    if (span > 0 && mprotect(base_ + page, span, PROT_READ | PROT_WRITE) != 0) return false;
    // The data starts on an 8-byte boundary, as a heap block does, so that the
    // poison in front of it covers whole shadow granules; the few bytes after
    // it are poisoned too.
    head_ = (span - bytes) & ~uint64_t{7};
    tail_ = span - head_ - bytes;
    bytes_ = bytes;
    data_ = base_ + page + head_;
    ASAN_POISON_MEMORY_REGION(data_ - head_, static_cast<size_t>(head_));
    ASAN_POISON_MEMORY_REGION(data_ + bytes_, static_cast<size_t>(tail_));
    return true;
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  uint64_t total_ = 0;
  uint64_t bytes_ = 0;
  uint64_t head_ = 0;  // poisoned bytes in front of the data
  uint64_t tail_ = 0;  // poisoned bytes behind it
};

// Bytes of the caller's picture: |stride| x height, none when the height is
// not positive. A negative stride is a bottom-up caller's: the same buffer,
// with the decode given the address of its last row.
inline uint64_t StrideMagnitude(const FrameDescriptor& d) {
  return static_cast<uint64_t>(d.stride < 0 ? -int64_t{d.stride} : int64_t{d.stride});
}
inline uint64_t PictureBytes(const FrameDescriptor& d) {
  if (d.height <= 0) return 0;
  return StrideMagnitude(d) * static_cast<uint64_t>(d.height);
}

// Where row 0 goes in the caller's picture: its first row, or for a negative
// stride its last.
inline uint8_t* FirstRow(uint8_t* picture, const FrameDescriptor& d) {
  if (d.stride >= 0 || d.height <= 0) return picture;
  return picture + StrideMagnitude(d) * static_cast<uint64_t>(d.height - 1);
}

// With options, the picture is the scope's (ScopedPictureOf) and the decode
// is DecodeFrameWith; a scope that gives no picture gets the descriptor's.
inline int32_t DecodeExactly(const FuzzFrame& in, uint8_t fill = 0xA5, const DecodeOptions& options = {}) {
  const uint64_t inputBytes = in.descriptor.inputLength;
  FrameDescriptor layout = in.descriptor;
  ScopedPicture scoped;
  if (ScopedPictureOf(in.descriptor, options.scope, &scoped) == DEC_OK) {
    layout.height = scoped.height;
    layout.stride = scoped.stride;
  }
  const uint64_t pictureBytes = PictureBytes(layout);
  if (pictureBytes > kMaxMappedBytes) return kNotDecoded;

  // A zero-length frame still gets a pointer of its own, with no bytes behind it.
  std::unique_ptr<uint8_t[]> frameHeap;
  GuardedRegion frameMap;
  uint8_t* frame = nullptr;
  if (inputBytes <= in.frameLength) {
    frameHeap.reset(new uint8_t[inputBytes]);
    frame = frameHeap.get();
    if (inputBytes > 0) std::memcpy(frame, in.frame, inputBytes);
  } else {
    if (!frameMap.Map(inputBytes)) return kNotDecoded;
    frame = frameMap.data();
    if (in.frameLength > 0) std::memcpy(frame, in.frame, in.frameLength);
  }

  std::unique_ptr<uint8_t[]> pictureHeap;
  GuardedRegion pictureMap;
  uint8_t* picture = nullptr;
  if (pictureBytes <= kMaxHeapPicture) {
    pictureHeap.reset(new uint8_t[pictureBytes]);
    picture = pictureHeap.get();
    std::memset(picture, fill, pictureBytes);
  } else {
    if (!pictureMap.Map(pictureBytes)) return kNotDecoded;
    picture = pictureMap.data();
  }

  const uint32_t previousMask = SetSimdMaskForTesting(in.simdMask);
  const int32_t result = DecodeFrameWith(frame, FirstRow(picture, layout), &in.descriptor, options);
  SetSimdMaskForTesting(previousMask);
  return result;
}

// What a frame decode fuzz target returns for DecodeExactly's result: -1
// (kept out of the corpus) when the buffers could not be had, 0 for a result
// code the decode may give (DEC_ERR_SCOPE only when a scope was asked for);
// any other value is no frame result, and aborts.
inline int FuzzOutcome(int32_t result, bool scoped) {
  switch (result) {
    case kNotDecoded:
      return -1;
    case DEC_OK:
    case DEC_ERR_SAMPLING:
    case DEC_ERR_DATA:
    case DEC_ERR_PARAM:
    case DEC_ERR_MARKER:
    case DEC_ERR_MEMORY:
      return 0;
    case DEC_ERR_SCOPE:
      if (scoped) return 0;
      break;
    default:
      break;
  }
  std::abort();
}

}  // namespace txw2::fuzz
