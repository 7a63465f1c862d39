// SPDX-License-Identifier: BSD-2-Clause
#include "gst/stream_format.h"

#include <cstring>

namespace txw2::gst {
namespace {

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool IsTag(const uint8_t* p, const char tag[5]) { return std::memcmp(p, tag, 4) == 0; }

// One chunk of a RIFF list: its tag, its payload and where the next one starts.
struct Chunk {
  const uint8_t* tag;
  size_t payload;  // offset of the payload
  size_t bytes;    // payload size as the header says
  size_t next;     // offset of the next chunk (payloads are padded to even sizes)
};

// The chunk at `at` inside [0, end) of `data`; false when its header runs past
// the bytes at hand (`*needMore`) or past its list.
bool ChunkAt(const uint8_t* data, size_t at, size_t end, size_t size, Chunk* chunk, bool* needMore) {
  if (at + 8 > end) return false;
  if (at + 8 > size) {
    *needMore = true;
    return false;
  }
  chunk->tag = data + at;
  chunk->payload = at + 8;
  chunk->bytes = Word(data + at + 4);
  chunk->next = chunk->payload + chunk->bytes + (chunk->bytes & 1);
  return true;
}

// In a stream list: 1 when the stream is video coded as TXW2, 0 when it is
// video of another coding, -1 when it is no video stream or not known yet.
int VideoStreamIsTxw2(const uint8_t* data, size_t begin, size_t end, size_t size, bool* needMore) {
  bool video = false;
  uint32_t handler = 0;
  for (size_t at = begin;;) {
    Chunk chunk;
    if (!ChunkAt(data, at, end, size, &chunk, needMore)) break;
    if (IsTag(chunk.tag, "strh") && chunk.bytes >= 8) {
      if (chunk.payload + 8 > size) {
        *needMore = true;
        return -1;
      }
      video = IsTag(data + chunk.payload, "vids");
      handler = Word(data + chunk.payload + 4);
      if (!video) return -1;
    } else if (IsTag(chunk.tag, "strf") && video && chunk.bytes >= 20) {
      if (chunk.payload + 20 > size) {
        *needMore = true;
        return -1;
      }
      return Word(data + chunk.payload + 16) == kFourccTxw2 ? 1 : 0;
    }
    at = chunk.next;
  }
  if (!video || *needMore) return -1;
  return handler == kFourccTxw2 ? 1 : 0;
}

}  // namespace

bool DescriptorFromBlock(const uint8_t* block, size_t size, FrameDescriptor* descriptor, std::string* why) {
  if (block == nullptr || size < sizeof(FrameDescriptor)) {
    *why = "the descriptor block has " + std::to_string(block == nullptr ? 0 : size) + " bytes, not " +
           std::to_string(kDescriptorBlockBytes);
    return false;
  }
  *descriptor = FrameDescriptorFromBlock(block);
  return true;
}

bool OutputLayoutOf(const FrameDescriptor& descriptor, OutputLayout* layout, std::string* why) {
  const int32_t bits = descriptor.bitsPerPixel;
  if (descriptor.width <= 0 || descriptor.height <= 0 || descriptor.width > kMaxPictureSide ||
      descriptor.height > kMaxPictureSide) {
    *why = "picture size " + std::to_string(descriptor.width) + " x " + std::to_string(descriptor.height) +
           " is outside 1 to " + std::to_string(kMaxPictureSide);
    return false;
  }
  // A frame's buffer is one allocation of rows padded to 4 bytes; beyond 2 GiB
  // it is refused here rather than left to fail (or abort) in the allocator.
  const int64_t stride = (OutputRowBytes(bits, descriptor.width) + 3) & ~int64_t{3};
  const int64_t frameBytes = stride * descriptor.height;
  PictureSpan span;
  if (frameBytes > kMaxFrameBytes ||
      FitPicture(bits, descriptor.width, descriptor.height, stride, &span) != PictureFit::kFits) {
    *why = "a decoded frame of " + std::to_string(descriptor.width) + " x " + std::to_string(descriptor.height) +
           " takes " + std::to_string(frameBytes) + " bytes, more than " + std::to_string(kMaxFrameBytes);
    return false;
  }
  if (bits == 24) {
    const int32_t code = descriptor.samplingCode;
    if (code != kSamplingCodeFull && code != kSamplingCodeHalved && code != kSamplingCodeQuartered) {
      *why = "chroma sampling code " + std::to_string(code) + " is none of 111111, 112222, 114444";
      return false;
    }
    *layout = OutputLayout::kRgb;
    return true;
  }
  if (bits >= 1 && bits <= 8) {
    *layout = OutputLayout::kGray8;
    return true;
  }
  if (bits == 16) {
    *layout = OutputLayout::kGray16;
    return true;
  }
  if (bits == 12) {
    *why = "12-bit grey is written as two pixels in three bytes, which raw video has no format for";
  } else {
    *why = std::to_string(bits) + " bits per pixel is neither 24 (colour) nor a grey depth of 1 to 8 or 16";
  }
  return false;
}

bool ProbeTxw2Avi(const uint8_t* data, size_t size, bool* needMore) {
  *needMore = false;
  if (size < 24) {
    *needMore = true;
    return false;
  }
  if (!IsTag(data, "RIFF") || !IsTag(data + 8, "AVI ") || !IsTag(data + 12, "LIST") || !IsTag(data + 20, "hdrl")) {
    return false;
  }
  const size_t headerEnd = 20 + static_cast<size_t>(Word(data + 16));
  for (size_t at = 24;;) {
    Chunk chunk;
    if (!ChunkAt(data, at, headerEnd, size, &chunk, needMore)) return false;
    if (IsTag(chunk.tag, "LIST") && chunk.bytes >= 4) {
      if (chunk.payload + 4 > size) {
        *needMore = true;
        return false;
      }
      if (IsTag(data + chunk.payload, "strl")) {
        const size_t listEnd = chunk.payload + chunk.bytes;
        const int verdict = VideoStreamIsTxw2(data, chunk.payload + 4, listEnd, size, needMore);
        if (verdict >= 0) return verdict == 1;
        if (*needMore) return false;
      }
    }
    at = chunk.next;
  }
}

}  // namespace txw2::gst
