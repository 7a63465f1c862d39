// SPDX-License-Identifier: BSD-2-Clause
// The worst frames we can build for one descriptor: the geometry and the
// coding options that make a decoder allocate or work the most (the smallest
// code-blocks and precincts, the most levels and layers, many passes, SOP in
// front of every packet, packed headers), filled with bytes that keep the
// packet reader busy. Each must end with a frame result, and its peak heap
// must stay within a small multiple of its picture and its input. Peak heap
// and time are printed as a report; time is not asserted.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "codec/common/result_codes.h"
#include "tests/support/exact_decode.h"
#include "tests/support/frame_bytes.h"

// Heap meter: every operator new of the process counts the usable size of its
// block, every delete takes it off again.
namespace {
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

void* Counted(void* block) {
  if (block == nullptr) return nullptr;
  const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = g_heapPeak;
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
  return block;
}
void Uncounted(void* block) {
  if (block == nullptr) return;
  g_heapNow -= static_cast<int64_t>(malloc_usable_size(block));
  std::free(block);
}
void* Allocate(size_t size) {
  void* block = Counted(std::malloc(size == 0 ? 1 : size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* AllocateAligned(size_t size, std::align_val_t align) {
  const size_t a = static_cast<size_t>(align);
  void* block = Counted(std::aligned_alloc(a, (size + a - 1) / a * a));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size ? size : 1)); }
void* operator new(size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }

namespace txw2::test {
namespace {

struct Coding {
  uint8_t order = 0;  // LRCP, RLCP, RPCL, PCRL, CPRL
  uint16_t layers = 1;
  uint8_t levels = 5;
  uint8_t xcb = 4, ycb = 4;  // exponents minus 2
  uint8_t style = 0;         // code-block style bits
  uint8_t transform = 1;     // 1: 5/3, 0: 9/7
  int precinct = -1;         // PPx = PPy for every resolution; -1: maximal precincts
  bool sop = false, eph = false, mct = false;
};

// COD and a QCD without quantisation (one exponent per band) for `c`.
Bytes TilePartHeader(const Coding& c) {
  Bytes cod = {static_cast<uint8_t>((c.precinct >= 0 ? 1 : 0) | (c.sop ? 2 : 0) | (c.eph ? 4 : 0)), c.order};
  PutBe(&cod, c.layers, 2);
  Append(&cod, {static_cast<uint8_t>(c.mct ? 1 : 0), c.levels, c.xcb, c.ycb, c.style, c.transform});
  if (c.precinct >= 0) {
    for (int r = 0; r <= c.levels; ++r) cod.push_back(static_cast<uint8_t>(c.precinct << 4 | c.precinct));
  }
  Bytes qcd = {0x40};  // two guard bits, no quantisation
  for (int b = 0; b < 3 * c.levels + 1; ++b) qcd.push_back(static_cast<uint8_t>(10 << 3));
  Bytes header = Segment(0xFF52, cod);
  Append(&header, Segment(0xFF5C, qcd));
  return header;
}

// One tile-part of tile 0 with `header` and `body`; Psot 0 (to the end).
Bytes Frame(const Bytes& header, const Bytes& body) { return TilePart({.header = header, .data = body, .psot = 0}); }

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Packets whose headers include every code-block with many passes: 0xFF bytes
// are bit-stuffed, so a run of 0xFF 0x7F keeps saying "included, more passes".
Bytes Inclusive(size_t size) {
  Bytes out;
  while (out.size() < size) Append(&out, {0xFF, 0x7F});
  return out;
}

// SOP in front of every packet, each packet empty.
Bytes SopPackets(size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    Append(&out, {0xFF, 0x91, 0x00, 0x04});
    PutBe(&out, static_cast<uint32_t>(i & 0xFFFF), 2);
    out.push_back(0x00);
  }
  return out;
}

// PPT segments of up to 65533 header bytes each (ISO/IEC 15444-1 A.7.5), before SOD.
Bytes PackedHeaders(const Bytes& headers) {
  Bytes out;
  uint8_t index = 0;
  for (size_t at = 0; at < headers.size(); at += 65532) {
    Bytes body = {index++};
    body.insert(body.end(), headers.begin() + at, headers.begin() + std::min(headers.size(), at + 65532));
    Append(&out, Segment(0xFF61, body));
  }
  return out;
}

struct Hostile {
  const char* name;
  int32_t bitsPerPixel;
  Bytes frame;
};

FrameDescriptor Descriptor(int32_t bitsPerPixel, uint32_t length) {
  FrameDescriptor d{};
  d.size = sizeof d;
  d.bitsPerPixel = bitsPerPixel;
  d.samplingCode = kSamplingCodeFull;
  d.width = 1024;
  d.height = 1024;
  d.stride = static_cast<int32_t>(RgbStride(d.width));
  d.inputLength = length;
  d.simdLevel = 2;
  return d;
}

std::vector<Hostile> HostileFrames() {
  const size_t kBody = 60000;  // every frame stays within 64 KB
  Coding tiny;                 // 4 x 4 code-blocks in 2 x 2 precincts: the most records
  tiny.xcb = tiny.ycb = 0;
  tiny.precinct = 1;
  tiny.layers = 65535;
  tiny.levels = 10;
  Coding deep;  // the most levels, 9/7
  deep.levels = 32;
  deep.transform = 0;
  Coding layered;  // the most layers, layer-major
  layered.layers = 65535;
  layered.xcb = layered.ycb = 0;
  Coding passes;  // every pass its own segment, bypass: the most segment records
  passes.style = 0x01 | 0x04;
  passes.layers = 65535;
  Coding sop = layered;
  sop.sop = sop.eph = true;
  Coding packed = tiny;
  packed.mct = true;
  // clang-format off
  return {
    {"tiny_blocks_random",    24, Frame(TilePartHeader(tiny), Random(kBody, 1))},
    {"tiny_blocks_inclusive", 24, Frame(TilePartHeader(tiny), Inclusive(kBody))},
    {"tiny_blocks_grey16",    16, Frame(TilePartHeader(tiny), Random(kBody, 2))},
    {"deep_levels_random",    24, Frame(TilePartHeader(deep), Random(kBody, 3))},
    {"layers_empty_packets",  24, Frame(TilePartHeader(layered), Filled(kBody, 0x00))},
    {"layers_inclusive",      24, Frame(TilePartHeader(layered), Inclusive(kBody))},
    {"passes_inclusive",      24, Frame(TilePartHeader(passes), Inclusive(kBody))},
    {"passes_random",         16, Frame(TilePartHeader(passes), Random(kBody, 4))},
    {"sop_every_packet",      24, Frame(TilePartHeader(sop), SopPackets(kBody / 9))},
    {"packed_headers",        24, [&] { Bytes h = TilePartHeader(packed); Append(&h, PackedHeaders(Inclusive(kBody)));
                                         return Frame(h, Random(2000, 5)); }()},
    {"all_ff",                24, Frame(TilePartHeader(tiny), Filled(kBody, 0xFF))},
  };
  // clang-format on
}

// Peak heap of one decode over the picture and the input: a small multiple of
// what the picture itself needs, plus what the input bytes can make stored.
constexpr int64_t kPictureMultiple = 16;
constexpr int64_t kInputMultiple = 64;
constexpr int64_t kFixedAllowance = 8 << 20;

TEST(HostileFrames, EndCleanlyWithinMemoryBound) {
  std::printf("%-24s %8s %10s %12s %8s %10s %7s\n", "frame", "bytes", "picture", "peak heap", "ratio", "time ms",
              "result");
  for (const Hostile& h : HostileFrames()) {
    ASSERT_LE(h.frame.size(), 65536u) << h.name;
    fuzz::FuzzFrame in;
    in.descriptor = Descriptor(h.bitsPerPixel, static_cast<uint32_t>(h.frame.size()));
    in.frame = h.frame.data();
    in.frameLength = h.frame.size();
    const int64_t picture = int64_t{in.descriptor.stride} * in.descriptor.height;
    const int64_t before = g_heapNow;
    g_heapPeak = before;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = fuzz::DecodeExactly(in);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int64_t peak = g_heapPeak - before;
    std::printf("%-24s %8zu %10lld %12lld %8.2f %10.1f %7d\n", h.name, h.frame.size(), static_cast<long long>(picture),
                static_cast<long long>(peak), static_cast<double>(peak) / static_cast<double>(picture), ms, result);
    EXPECT_TRUE(result == DEC_OK || result == DEC_ERR_SAMPLING || result == DEC_ERR_DATA || result == DEC_ERR_PARAM ||
                result == DEC_ERR_MARKER)
        << h.name << ": result " << result;
    EXPECT_LE(peak,
              kPictureMultiple * picture + kInputMultiple * static_cast<int64_t>(h.frame.size()) + kFixedAllowance)
        << h.name;
  }
}

}  // namespace
}  // namespace txw2::test
