// SPDX-License-Identifier: BSD-2-Clause
#include "tools/mux/frame_mux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace txw2::mux {
namespace {

constexpr uint16_t kSoc = 0xFF4F, kSiz = 0xFF51, kCod = 0xFF52, kCoc = 0xFF53, kTlm = 0xFF55, kPlm = 0xFF57,
                   kQcd = 0xFF5C, kQcc = 0xFF5D, kRgn = 0xFF5E, kPoc = 0xFF5F, kPpm = 0xFF60, kCrg = 0xFF63,
                   kCom = 0xFF64, kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9;

// Reads a big-endian number of up to 4 bytes, so 01 02 gives 258. It checks no bounds: the caller
// must have tested that the bytes exist.
uint32_t Be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Fills from the last byte backwards, taking the low byte each time; bits of v that do not fit
// into the given number of bytes are dropped.
void PutBe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// One marker segment as it stands in the input: marker, length field, body.
struct Segment {
  uint16_t marker = 0;
  size_t start = 0;   // offset of the marker
  size_t length = 0;  // whole segment, marker included
  // The body follows two marker bytes and two length bytes. ReadSegment rejects length fields
  // below 2, so a segment has at least 4 bytes and bodyLength cannot wrap below zero.
  size_t bodyStart() const { return start + 4; }
  size_t bodyLength() const { return length - 4; }
};

// The SIZ values as read. After a successful ParseSiz the three vectors hold csiz entries each,
// which is what lets CheckPicture index them by component.
struct Siz {
  uint32_t xsiz = 0, ysiz = 0, xosiz = 0, yosiz = 0, xtsiz = 0, ytsiz = 0, xtosiz = 0, ytosiz = 0;
  int32_t csiz = 0;
  std::vector<uint8_t> ssiz, xrsiz, yrsiz;
};

class Parser {
 public:
  Parser(const uint8_t* data, size_t length, std::string* error) : data_(data), length_(length), error_(error) {}

  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }

  // A marker segment with a length field at `at`; checks that it fits.
  bool ReadSegment(size_t at, Segment* segment) {
    if (at + 4 > length_) return Fail("codestream ends inside a marker segment");
    segment->marker = static_cast<uint16_t>(Be(data_ + at, 2));
    if ((segment->marker >> 8) != 0xFF) return Fail("expected a marker at byte " + std::to_string(at));
    uint32_t field = Be(data_ + at + 2, 2);
    if (field < 2) return Fail("marker segment length below 2 at byte " + std::to_string(at));
    segment->start = at;
    // The length field counts itself but not the marker: an SOT with a field of 10 occupies 12
    // bytes.
    segment->length = field + 2;
    if (at + segment->length > length_) return Fail("marker segment runs past the end of the codestream");
    return true;
  }

  uint16_t MarkerAt(size_t at) const { return at + 2 <= length_ ? static_cast<uint16_t>(Be(data_ + at, 2)) : 0; }

  const uint8_t* data_;
  size_t length_;
  std::string* error_;
};

// Where a tile-part of Psot 0 (one that runs to the EOC marker) ends, its
// header starting at `header`: its segments are stepped over by their lengths,
// since they may hold any bytes; past the SOD, coded data holds no 0xFF
// followed by a byte above 0x8F, so an 0xFFD9 with another codestream's SOC
// right behind it is this codestream's EOC. Else (one codestream, or damaged
// data that happens to read 0xFFD9) the tile-part runs to `end`, as it does
// when the header is not a run of segments up to a SOD (the caller's checks
// then say what is wrong).
size_t OpenTilePartEnd(const Parser& parser, size_t header, size_t end) {
  size_t at = header;
  while (parser.MarkerAt(at) != kSod) {
    const uint16_t marker = parser.MarkerAt(at);
    if (at + 4 > end || (marker >> 8) != 0xFF || marker == kEoc) return end;
    const size_t field = Be(parser.data_ + at + 2, 2);
    if (field < 2) return end;
    at += field + 2;
  }
  for (at += 2; at + 2 <= end; ++at) {
    if (parser.data_[at] == 0xFF && parser.data_[at + 1] == 0xD9 && parser.MarkerAt(at + 2) == kSoc) return at;
  }
  return end;
}

bool ParseSiz(const uint8_t* body, size_t length, Siz* siz, std::string* error) {
  // Guards the fixed fields, the last of which ends at byte 36. The exact length is checked once
  // the component count is known: three components need 36 + 9 = 45 bytes.
  if (length < 38) {
    *error = "SIZ segment too short";
    return false;
  }
  siz->xsiz = Be(body + 2, 4);
  siz->ysiz = Be(body + 6, 4);
  siz->xosiz = Be(body + 10, 4);
  siz->yosiz = Be(body + 14, 4);
  siz->xtsiz = Be(body + 18, 4);
  siz->ytsiz = Be(body + 22, 4);
  siz->xtosiz = Be(body + 26, 4);
  siz->ytosiz = Be(body + 30, 4);
  siz->csiz = static_cast<int32_t>(Be(body + 34, 2));
  if (length != 36 + 3 * static_cast<size_t>(siz->csiz)) {
    *error = "SIZ segment length does not match its component count";
    return false;
  }
  for (int32_t c = 0; c < siz->csiz; ++c) {
    // Each component has three bytes from offset 36 on, so component 1 is read from bytes 39, 40
    // and 41.
    siz->ssiz.push_back(body[36 + 3 * c]);
    siz->xrsiz.push_back(body[37 + 3 * c]);
    siz->yrsiz.push_back(body[38 + 3 * c]);
  }
  return true;
}

// Checks what a frame descriptor can express and fills the descriptor.
bool CheckPicture(const Siz& siz, int32_t quantSelector, FrameDescriptor* descriptor, std::string* error) {
  auto refuse = [error](const std::string& message) {
    *error = message;
    return false;
  };
  if (siz.xosiz != 0 || siz.yosiz != 0) return refuse("image offset (XOsiz, YOsiz) is not 0: a frame cannot carry it");
  if (siz.xtosiz != 0 || siz.ytosiz != 0)
    return refuse("tile-grid offset (XTOsiz, YTOsiz) is not 0: a frame cannot carry it");
  if (siz.xtsiz == 0 || siz.ytsiz == 0) return refuse("tile size of 0");
  if (siz.xtsiz < siz.xsiz || siz.ytsiz < siz.ysiz) {
    const uint64_t across = (uint64_t{siz.xsiz} + siz.xtsiz - 1) / siz.xtsiz;
    const uint64_t down = (uint64_t{siz.ysiz} + siz.ytsiz - 1) / siz.ytsiz;
    return refuse("more than one tile (" + std::to_string(across) + " x " + std::to_string(down) + " tiles of " +
                  std::to_string(siz.xtsiz) + " x " + std::to_string(siz.ytsiz) +
                  "): a frame carries one tile; encode with one tile as large as the picture (opj_compress and "
                  "grk_compress: leave out -t; FFmpeg: -tile_width " +
                  std::to_string(siz.xsiz) + " -tile_height " + std::to_string(siz.ysiz) + ")");
  }
  if (siz.xsiz == 0 || siz.ysiz == 0 || siz.xsiz > 0x7FFFFFFF || siz.ysiz > 0x7FFFFFFF) {
    return refuse("image size out of range");
  }
  for (int32_t c = 0; c < siz.csiz; ++c) {
    if (siz.ssiz[c] & 0x80)
      return refuse("component " + std::to_string(c) + " is signed: only unsigned samples are carried");
  }
  *descriptor = FrameDescriptor{};
  descriptor->size = sizeof(FrameDescriptor);
  descriptor->width = static_cast<int32_t>(siz.xsiz);
  descriptor->height = static_cast<int32_t>(siz.ysiz);
  descriptor->quantSelector = quantSelector;
  descriptor->samplingCode = kSamplingCodeFull;
  if (siz.csiz == 1) {
    int32_t depth = (siz.ssiz[0] & 0x7F) + 1;
    if (depth > 16) return refuse("one component of " + std::to_string(depth) + " bits: at most 16 are carried");
    if (siz.xrsiz[0] != 1 || siz.yrsiz[0] != 1) return refuse("a single component must not be subsampled");
    descriptor->bitsPerPixel = depth;
    return true;
  }
  if (siz.csiz != 3) return refuse(std::to_string(siz.csiz) + " components: a frame carries 1 or 3");
  for (int32_t c = 0; c < 3; ++c) {
    if ((siz.ssiz[c] & 0x7F) + 1 != 8) return refuse("three components must be 8-bit each");
  }
  if (siz.xrsiz[0] != 1 || siz.yrsiz[0] != 1) return refuse("the first component must be full size");
  int32_t factor = siz.xrsiz[1];
  bool same = siz.yrsiz[1] == factor && siz.xrsiz[2] == factor && siz.yrsiz[2] == factor;
  if (!same || (factor != 1 && factor != 2 && factor != 4)) {
    return refuse("chroma sampling must be factor 1, 2 or 4 in both directions for both chroma components");
  }
  descriptor->bitsPerPixel = 24;
  descriptor->samplingCode = factor == 1   ? kSamplingCodeFull
                             : factor == 2 ? kSamplingCodeHalved
                                           : kSamplingCodeQuartered;
  return true;
}

// The scope that a coding segment sets: a later segment of the same scope in
// a tile-part header overrides one moved from the main header.
int64_t ScopeKey(const uint8_t* data, const Segment& segment, int32_t csiz) {
  const uint8_t* body = data + segment.bodyStart();
  size_t n = segment.bodyLength();
  // Component numbers take two bytes only above 256 components. CheckPicture has already limited
  // the count to 1 or 3 when MuxCodestream gets here, so one byte is read.
  int width = csiz > 256 ? 2 : 1;
  // Segments without a component use -1, and one too short to name its component uses -2. Masked
  // to 20 bits they become 0xFFFFF and 0xFFFFE, beyond any 16-bit component number.
  int64_t component = -1;
  if (segment.marker == kCoc || segment.marker == kQcc || segment.marker == kRgn) {
    component = n >= static_cast<size_t>(width) ? Be(body, width) : -2;
  }
  // The marker sits above the 20 component bits, so a COC for component 1 gives 0xFF5300001 and
  // cannot match a QCC for the same component.
  return (static_cast<int64_t>(segment.marker) << 20) | (component & 0xFFFFF);
}

bool IsMoved(uint16_t marker) {
  return marker == kCod || marker == kCoc || marker == kQcd || marker == kQcc || marker == kRgn || marker == kPoc;
}

bool IsDropped(uint16_t marker) { return marker == kTlm || marker == kPlm || marker == kCom || marker == kCrg; }

}  // namespace

bool MuxCodestream(const uint8_t* data, size_t length, int32_t quantSelector, MuxOutput* out, std::string* error) {
  *out = MuxOutput{};
  Parser parser(data, length, error);
  if (parser.MarkerAt(0) != kSoc) return parser.Fail("not a JPEG 2000 codestream: it does not begin with SOC");

  // Main header: SIZ first, then segments up to the first SOT.
  size_t at = 2;
  Siz siz;
  bool haveSiz = false;
  std::vector<Segment> moved;
  for (;;) {
    uint16_t marker = parser.MarkerAt(at);
    if (marker == kSot) break;
    Segment segment;
    if (!parser.ReadSegment(at, &segment)) return false;
    if (segment.marker == kSiz) {
      if (haveSiz) return parser.Fail("second SIZ segment");
      if (!ParseSiz(data + segment.bodyStart(), segment.bodyLength(), &siz, error)) return false;
      haveSiz = true;
    } else if (!haveSiz) {
      return parser.Fail("the main header does not begin with SIZ");
    } else if (segment.marker == kPpm) {
      return parser.Fail("PPM (packed packet headers in the main header): a frame cannot carry it");
    } else if (IsMoved(segment.marker)) {
      moved.push_back(segment);
    } else if (!IsDropped(segment.marker)) {
      char text[64];
      std::snprintf(text, sizeof text, "unsupported main-header marker 0x%04X", segment.marker);
      return parser.Fail(text);
    }
    at += segment.length;
  }
  if (!haveSiz) return parser.Fail("no SIZ segment");
  if (!CheckPicture(siz, quantSelector, &out->descriptor, error)) return false;
  // The colour transform flag of a COD body (SGcod's third field).
  auto colourTransformOf = [&](const Segment& cod) { return cod.bodyLength() >= 5 && data[cod.bodyStart() + 4] != 0; };
  for (const Segment& segment : moved) {
    if (segment.marker == kCod) out->colourTransform = colourTransformOf(segment);
  }

  // Tile-parts: copied as they stand, the first one of the tile with the
  // moved segments behind its SOT and a Psot grown by their size.
  size_t end = length;
  if (end >= 2 && Be(data + end - 2, 2) == kEoc) end -= 2;
  bool firstOfTile = true;
  size_t consumed = length;  // a codestream without EOC ends with the input
  while (at < end) {
    if (parser.MarkerAt(at) == kEoc) {
      consumed = at + 2;  // another codestream may follow
      break;
    }
    Segment sot;
    if (!parser.ReadSegment(at, &sot)) return false;
    if (sot.marker == kEoc) break;
    if (sot.marker != kSot || sot.length != 12) return parser.Fail("expected SOT at byte " + std::to_string(at));
    const uint8_t* body = data + sot.bodyStart();
    uint32_t isot = Be(body, 2), psot = Be(body + 2, 4);
    if (isot != 0) return parser.Fail("tile-part of tile " + std::to_string(isot) + ": a frame carries one tile");
    size_t partEnd = psot == 0 ? OpenTilePartEnd(parser, at + sot.length, end) : at + psot;
    if (psot != 0 && psot < 14) return parser.Fail("Psot smaller than an SOT and SOD");
    if (partEnd > length)
      return parser.Fail("tile-part runs past the end of the codestream (Psot " + std::to_string(psot) + ")");
    // A Psot of 0 ends the tile-part where EOC begins, which may lie inside the SOT itself.
    if (at + sot.length > partEnd) return parser.Fail("SOT segment runs into the EOC marker");

    std::vector<const Segment*> insert;
    if (firstOfTile) {
      // Scopes the tile-part header already sets itself.
      std::vector<int64_t> own;
      size_t h = at + sot.length;
      while (h < partEnd && parser.MarkerAt(h) != kSod) {
        Segment segment;
        if (!parser.ReadSegment(h, &segment)) return false;
        if (segment.marker == kPoc) own.push_back(ScopeKey(data, segment, siz.csiz));
        if (segment.marker == kCod) out->colourTransform = colourTransformOf(segment);
        if (IsMoved(segment.marker)) own.push_back(ScopeKey(data, segment, siz.csiz));
        h += segment.length;
        if (h > partEnd) return parser.Fail("tile-part header runs past its Psot end");
      }
      for (const Segment& segment : moved) {
        int64_t key = ScopeKey(data, segment, siz.csiz);
        if (std::find(own.begin(), own.end(), key) == own.end()) insert.push_back(&segment);
      }
      firstOfTile = false;
    }
    size_t added = 0;
    for (const Segment* segment : insert) added += segment->length;
    if (psot != 0 && psot + added > 0xFFFFFFFFu) return parser.Fail("tile-part too long");

    size_t base = out->frame.size();
    out->frame.insert(out->frame.end(), data + at, data + at + sot.length);
    if (psot != 0) PutBe(out->frame.data() + base + 6, static_cast<uint32_t>(psot + added), 4);
    for (const Segment* segment : insert) {
      out->frame.insert(out->frame.end(), data + segment->start, data + segment->start + segment->length);
    }
    out->frame.insert(out->frame.end(), data + at + sot.length, data + partEnd);
    out->movedSegments += static_cast<int32_t>(insert.size());
    ++out->tileParts;
    at = partEnd;
  }
  if (out->tileParts == 0) return parser.Fail("no tile-part");
  out->codestreamBytes = consumed;
  out->colourTransform = out->colourTransform && siz.csiz == 3;
  return true;
}

bool IsJp2(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return length >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool FindJp2Codestream(const uint8_t* data, size_t length, Jp2Codestream* found, std::string* error) {
  *found = Jp2Codestream{};
  // Boxes: a 32-bit length (1: a 64-bit length follows the type; 0: to the
  // end), a four-letter type, the contents. The header box holds the colr box.
  auto walk = [&](size_t at, size_t end, auto& self) -> bool {
    while (at + 8 <= end) {
      uint64_t box = Be(data + at, 4);
      const uint32_t type = Be(data + at + 4, 4);
      size_t header = 8;
      if (box == 1) {
        if (at + 16 > end) break;
        box = (uint64_t{Be(data + at + 8, 4)} << 32) | Be(data + at + 12, 4);
        header = 16;
      } else if (box == 0) {
        box = end - at;
      }
      if (box < header || box > end - at) {
        *error = "JP2 box at byte " + std::to_string(at) + " runs past the end of the file";
        return false;
      }
      const size_t body = at + header, bodyEnd = at + static_cast<size_t>(box);
      if (type == 0x6A703268 && !self(body, bodyEnd, self)) return false;  // jp2h
      if (type == 0x636F6C72 && bodyEnd - body >= 7 && data[body] == 1) {  // colr, enumerated
        found->colourSpace = static_cast<int32_t>(Be(data + body + 3, 4));
      }
      if (type == 0x6A703263 && found->length == 0) {  // jp2c
        found->offset = body;
        found->length = bodyEnd - body;
      }
      at = bodyEnd;
    }
    return true;
  };
  if (!walk(0, length, walk)) return false;
  if (found->length == 0) {
    *error = "a JP2 file without a contiguous codestream box (jp2c)";
    return false;
  }
  return true;
}

std::array<uint8_t, 64> DescriptorBlock(const FrameDescriptor& descriptor) {
  FrameDescriptor d = descriptor;
  d.size = sizeof(FrameDescriptor);
  d.inputLength = 0;
  d.stride = 0;
  // The descriptor is treated as 15 words of 4 bytes. Shifting the bytes out gives little-endian
  // output on any host: 1920 becomes 80 07 00 00. The last 4 bytes keep their initial zeros.
  uint32_t words[15];
  std::memcpy(words, &d, sizeof words);
  std::array<uint8_t, 64> block{};
  for (int i = 0; i < 15; ++i) {
    for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  return block;
}

std::string Describe(const MuxOutput& output) {
  const FrameDescriptor& d = output.descriptor;
  char text[256];
  std::snprintf(text, sizeof text,
                "width %d, height %d, %d bits per pixel, sampling %d, quantisation selector %d "
                "(%d tile-part%s, %zu bytes)",
                d.width, d.height, d.bitsPerPixel, d.samplingCode, d.quantSelector, output.tileParts,
                output.tileParts == 1 ? "" : "s", output.frame.size());
  return text;
}

}  // namespace txw2::mux
