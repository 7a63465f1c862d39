// SPDX-License-Identifier: BSD-2-Clause
#include "tools/info/codestream_dump.h"

#include <cstdio>

namespace txw2::info {
namespace {

// Walks a JPEG 2000 codestream, or a frame that starts at its first SOT, and records its structure
// in a Report. DumpCodestream gives the bytes to a Walker: Walk takes the optional main header and
// then the tile-parts, Segments steps from marker to marker by their length fields, and Segment
// decodes one body through the bounded Body cursor. The component count found in SIZ stays in the
// Walker and sets the width of component indexes in later segments, so segments have to be read in
// stream order. A broken marker chain ends the walk through Stop, while a body too short for its
// fields only gets a "problem" leaf.
constexpr uint16_t kSoc = 0xFF4F, kSiz = 0xFF51, kCod = 0xFF52, kCoc = 0xFF53, kTlm = 0xFF55, kPlm = 0xFF57,
                   kPlt = 0xFF58, kQcd = 0xFF5C, kQcc = 0xFF5D, kRgn = 0xFF5E, kPoc = 0xFF5F, kPpm = 0xFF60,
                   kPpt = 0xFF61, kCrg = 0xFF63, kCom = 0xFF64, kSot = 0xFF90, kSop = 0xFF91, kEph = 0xFF92,
                   kSod = 0xFF93, kEoc = 0xFFD9;

// Null means the marker has no name here, which Repeatable and Segments both test for. kSop and
// kEph have no case, so they give null too.
const char* MarkerName(uint16_t marker) {
  switch (marker) {
    case kSoc:
      return "SOC";
    case kSiz:
      return "SIZ";
    case kCod:
      return "COD";
    case kCoc:
      return "COC";
    case kTlm:
      return "TLM";
    case kPlm:
      return "PLM";
    case kPlt:
      return "PLT";
    case kQcd:
      return "QCD";
    case kQcc:
      return "QCC";
    case kRgn:
      return "RGN";
    case kPoc:
      return "POC";
    case kPpm:
      return "PPM";
    case kPpt:
      return "PPT";
    case kCrg:
      return "CRG";
    case kCom:
      return "COM";
    case kSot:
      return "SOT";
    case kSod:
      return "SOD";
    case kEoc:
      return "EOC";
    default:
      return nullptr;
  }
}

// Whether a header may hold more than one segment of the marker: those of one
// component (COC, QCC, RGN), the parts of a longer whole (TLM, PLM, PLT, PPM,
// PPT), comments, and markers of unknown kind.
bool Repeatable(uint16_t marker) {
  switch (marker) {
    case kCoc:
    case kQcc:
    case kRgn:
    case kCom:
    case kTlm:
    case kPlm:
    case kPlt:
    case kPpm:
    case kPpt:
      return true;
    default:
      // Segments hands the name to Child only when this function returns false, so counting
      // nameless markers as repeatable keeps a null pointer from being turned into a std::string.
      return MarkerName(marker) == nullptr;
  }
}

// digits is a minimum width: Hex(5, 2) gives "0x05", and a larger value prints in full.
std::string Hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

const char* ProgressionName(uint8_t order) {
  static const char* const kNames[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
  // The field is a whole byte but the table has five entries, so the test guards the index: 2
  // gives "RPCL", 5 gives "unknown".
  return order < 5 ? kNames[order] : "unknown";
}

// Bounded big-endian reads over one segment body.
class Body {
 public:
  Body(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  // Read never moves at_ past length_, so this subtraction cannot wrap.
  size_t left() const { return length_ - at_; }
  bool Has(size_t bytes) const { return left() >= bytes; }
  // At the end of the body this returns what it got so far: with the single byte 0x12 left,
  // Read(2) gives 0x12 and not 0x1200. Callers test Has first to tell a short field from a small
  // value.
  uint32_t Read(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && at_ < length_; ++i) v = (v << 8) | data_[at_++];
    return v;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t at_ = 0;
};

// Bit 0 is the first name, so 0x05 gives "bypass, termall". Bits 6 and 7 have no name and show
// only in the hex value that CodingStyle prints beside this text.
std::string BlockStyle(uint8_t style) {
  static const char* const kBits[] = {
      "bypass", "reset", "termall", "vertically causal", "predictable termination", "segmentation symbols"};
  std::string text;
  for (int bit = 0; bit < 6; ++bit) {
    if (style & (1 << bit)) text += std::string(text.empty() ? "" : ", ") + kBits[bit];
  }
  return text.empty() ? "none" : text;
}

// SPcod / SPcoc: levels, code-block size and style, wavelet, precincts.
void CodingStyle(Body* body, bool precincts, Report* out) {
  // Covers the five single-byte reads below. The note goes into the segment's report, and the walk
  // carries on with the next segment.
  if (!body->Has(5)) {
    out->Add("problem", "coding style fields cut short");
    return;
  }
  const uint32_t levels = body->Read(1);
  const uint32_t xcb = body->Read(1), ycb = body->Read(1);
  const uint32_t style = body->Read(1), wavelet = body->Read(1);
  out->Add("decomposition levels", static_cast<int64_t>(levels));
  // The stream stores each exponent less two, so 4 stands for 1 << 6, a side of 64. The mask keeps
  // the shift count under 32 for damaged values, where the shift would be undefined.
  out->Add("code-block size", std::to_string(1u << ((xcb + 2) & 31)) + " x " + std::to_string(1u << ((ycb + 2) & 31)));
  out->Add("code-block style", Hex(style, 2) + " (" + BlockStyle(static_cast<uint8_t>(style)) + ")");
  out->Add("wavelet", wavelet == 0   ? "9/7 irreversible"
                      : wavelet == 1 ? "5/3 reversible"
                                     : "unknown " + std::to_string(wavelet));
  if (!precincts) {
    out->Add("precincts", "maximal (2^15 x 2^15)");
    return;
  }
  Report& list = out->Child("precincts (lowest resolution first)", true);
  // There is one byte for each resolution, and n decomposition levels make n + 1 resolutions,
  // hence r <= levels. Has ends the loop when the body holds fewer bytes than the level count asks
  // for.
  for (uint32_t r = 0; r <= levels && body->Has(1); ++r) {
    const uint32_t p = body->Read(1);
    // The low four bits are the width exponent and the high four the height exponent: 0x87 prints
    // as 128 x 256.
    list.Add("", std::to_string(1u << (p & 15)) + " x " + std::to_string(1u << (p >> 4)));
  }
}

// Sqcd / Sqcc and the step of every band, in the segment's order: LL, then
// HL, LH and HH from the coarsest decomposition level to the finest (level 1).
// Reversible coding gives each band an exponent only; scalar derived gives
// LL's step, from which the others follow (ISO/IEC 15444-1 A.6.4, E.1.1.1).
void Quantisation(Body* body, Report* out) {
  const uint32_t s = body->Read(1);
  // The low five bits are the style and the top three the guard bits: 0x42 is style 2 with 2 guard
  // bits.
  const uint32_t style = s & 0x1F;
  out->Add("style", style == 0   ? "none (reversible)"
                    : style == 1 ? "scalar derived"
                    : style == 2 ? "scalar expounded"
                                 : "unknown " + std::to_string(style));
  out->Add("guard bits", static_cast<int64_t>(s >> 5));
  // Reversible steps take one byte; the other styles, unknown ones included, are read as two-byte
  // values.
  const size_t each = style == 0 ? 1 : 2;
  const size_t count = body->left() / each;
  out->Add("step values", static_cast<int64_t>(count));
  // One LL band and three bands per level make count = 1 + 3 * levels, so 16 values mean 5 levels.
  // The zero test matters because count is unsigned and count - 1 would wrap.
  const int64_t levels = count > 0 ? static_cast<int64_t>((count - 1) / 3) : 0;
  Report& bands = out->Child("bands", true);
  static const char* const kOrientation[] = {"HL", "LH", "HH"};
  for (size_t i = 0; i < count && body->Has(each); ++i) {
    // With 5 levels, i = 1 is "HL 5", i = 4 is "HL 4" and i = 15 is "HH 1".
    const std::string name =
        i == 0 ? "LL" : std::string(kOrientation[(i - 1) % 3]) + " " + std::to_string(levels - int64_t((i - 1) / 3));
    Report& band = bands.Child("band");
    band.Add("band", name);
    if (style == 0) {
      band.Add("exponent", static_cast<int64_t>(body->Read(1) >> 3));
    } else {
      const uint32_t value = body->Read(2);
      // The top five bits are the exponent and the low eleven the mantissa: 0x4A80 gives exponent
      // 9 and mantissa 640.
      band.Add("exponent", static_cast<int64_t>(value >> 11));
      band.Add("mantissa", static_cast<int64_t>(value & 0x7FF));
    }
  }
}

// Fields of one marker segment (body without marker and length).
void Segment(uint16_t marker, const uint8_t* data, size_t length, int32_t components, Report* out) {
  Body body(data, length);
  // Component indexes grow to two bytes once there are more than 256 components; a wrong count
  // here would shift each field that follows an index.
  const int componentBytes = components > 256 ? 2 : 1;
  // A case that could read its fields returns; a break means the body was too short and leads to
  // the note after the switch.
  switch (marker) {
    case kSiz: {
      if (!body.Has(38)) break;
      body.Read(2);
      // Declarators are evaluated from left to right, so the reads follow the byte order of the
      // segment. As arguments of one call their order would be unspecified.
      const uint32_t x = body.Read(4), y = body.Read(4), xo = body.Read(4), yo = body.Read(4);
      const uint32_t xt = body.Read(4), yt = body.Read(4), xto = body.Read(4), yto = body.Read(4);
      const uint32_t csiz = body.Read(2);
      out->Add("image", std::to_string(x - xo) + " x " + std::to_string(y - yo));
      out->Add("image offset", std::to_string(xo) + ", " + std::to_string(yo));
      out->Add("tile size", std::to_string(xt) + " x " + std::to_string(yt));
      out->Add("tile offset", std::to_string(xto) + ", " + std::to_string(yto));
      // A tile size of zero would divide by zero below, so the count is left out.
      if (xt > 0 && yt > 0) {
        // Rounds up in each direction, as a partial tile at the edge counts too: 1920 x 1080 in
        // tiles of 512 gives 4 * 3 = 12. The 64-bit operands keep the added tile size from
        // overflowing.
        out->Add("tiles",
                 static_cast<int64_t>((uint64_t{x} - xto + xt - 1) / xt * ((uint64_t{y} - yto + yt - 1) / yt)));
      }
      Report& list = out->Child("components", true);
      for (uint32_t c = 0; c < csiz && body.Has(3); ++c) {
        const uint32_t ssiz = body.Read(1), xr = body.Read(1), yr = body.Read(1);
        // The low seven bits hold the depth less one and the top bit the sign: 0x07 is 8 bits
        // unsigned, 0x87 is 8 bits signed.
        list.Add("", std::to_string((ssiz & 0x7F) + 1) + " bits " + ((ssiz & 0x80) ? "signed" : "unsigned") +
                         ", sampled " + std::to_string(xr) + " x " + std::to_string(yr));
      }
      return;
    }
    case kCod: {
      if (!body.Has(5)) break;
      // Bit 0 says that precinct sizes follow, bit 1 allows SOP and bit 2 EPH, so 0x06 means both
      // markers and maximal precincts.
      const uint32_t scod = body.Read(1);
      const uint32_t order = body.Read(1), layers = body.Read(2), mct = body.Read(1);
      out->Add("progression order", ProgressionName(static_cast<uint8_t>(order)));
      out->Add("layers", static_cast<int64_t>(layers));
      out->AddBool("colour transform", mct != 0);
      out->AddBool("SOP", (scod & 2) != 0);
      out->AddBool("EPH", (scod & 4) != 0);
      CodingStyle(&body, (scod & 1) != 0, out);
      return;
    }
    case kCoc: {
      if (!body.Has(static_cast<size_t>(componentBytes) + 1)) break;
      out->Add("component", static_cast<int64_t>(body.Read(componentBytes)));
      const uint32_t scoc = body.Read(1);
      CodingStyle(&body, (scoc & 1) != 0, out);
      return;
    }
    case kQcd:
      if (!body.Has(1)) break;
      Quantisation(&body, out);
      return;
    case kQcc:
      if (!body.Has(static_cast<size_t>(componentBytes) + 1)) break;
      out->Add("component", static_cast<int64_t>(body.Read(componentBytes)));
      Quantisation(&body, out);
      return;
    case kRgn:
      if (!body.Has(static_cast<size_t>(componentBytes) + 2)) break;
      out->Add("component", static_cast<int64_t>(body.Read(componentBytes)));
      out->Add("style", static_cast<int64_t>(body.Read(1)));
      out->Add("ROI shift", static_cast<int64_t>(body.Read(1)));
      return;
    case kPoc: {
      Report& list = out->Child("changes", true);
      // Six fields, two of them component indexes: an entry takes 7 bytes with one-byte indexes
      // and 9 with two-byte ones.
      const size_t each = 5 + 2 * static_cast<size_t>(componentBytes);
      while (body.Has(each)) {
        const uint32_t rs = body.Read(1), cs = body.Read(componentBytes), lye = body.Read(2), re = body.Read(1);
        const uint32_t ce = body.Read(componentBytes), order = body.Read(1);
        list.Add("", std::string(ProgressionName(static_cast<uint8_t>(order))) + ": resolutions " + std::to_string(rs) +
                         "-" + std::to_string(re) + ", components " + std::to_string(cs) + "-" + std::to_string(ce) +
                         ", layers to " + std::to_string(lye));
      }
      return;
    }
    case kPpt:
    case kPlt:
      if (!body.Has(1)) break;
      out->Add("index", static_cast<int64_t>(body.Read(1)));
      out->Add("bytes", static_cast<int64_t>(body.left()));
      return;
    case kCom: {
      if (!body.Has(2)) break;
      const uint32_t kind = body.Read(2);
      if (kind == 1) {
        std::string text;
        while (body.Has(1)) {
          const char c = static_cast<char>(body.Read(1));
          // Bytes outside printable ASCII become '?', line breaks included, so a comment stays on
          // one line of the text report. The test holds whether char is signed or not.
          text += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        out->Add("text", text);
      } else {
        out->Add("binary bytes", static_cast<int64_t>(body.left()));
      }
      return;
    }
    default:
      out->Add("bytes", static_cast<int64_t>(length));
      return;
  }
  out->Add("problem", "segment too short for its fields");
}

// Serves one pass over bytes it does not own; both the data and the report have to outlive it.
class Walker {
 public:
  Walker(const uint8_t* data, size_t length, Report* out) : data_(data), length_(length), out_(out) {}

  bool Walk(std::string* error) {
    size_t at = 0;
    // Input shorter than two bytes reads as zeros here, so empty input ends in the "neither SOC
    // nor SOT" message.
    if (Marker(0) == kSoc) {
      at = 2;
      Report& header = out_->Child("main header");
      if (!Segments(&at, length_, &header, kSot)) return Stop(error);
    } else if (Marker(0) != kSot) {
      problem_ = "neither SOC nor SOT at byte 0: not a codestream or a frame";
      return Stop(error);
    }
    Report& parts = out_->Child("tile-parts", true);
    int64_t count = 0, sop = 0, eph = 0;
    // EOC is optional: the loop also ends when fewer than two bytes remain.
    while (at + 2 <= length_ && Marker(at) != kEoc) {
      // An SOT segment takes 12 bytes: marker, a length of 10, tile index, Psot, and one byte each
      // for part index and part count. This check is what allows the direct reads of data_[at +
      // 10] and data_[at + 11].
      if (Marker(at) != kSot || at + 12 > length_ || Be(at + 2, 2) != 10) {
        problem_ = "expected SOT at byte " + std::to_string(at);
        return Stop(error);
      }
      const uint32_t isot = Be(at + 4, 2), psot = Be(at + 6, 4);
      // Psot counts from the first byte of the SOT marker; zero means that the tile-part takes all
      // the remaining data.
      const size_t end = psot == 0 ? length_ : at + psot;
      Report& part = parts.Child("tile-part");
      part.Add("offset", static_cast<int64_t>(at));
      part.Add("tile", static_cast<int64_t>(isot));
      part.Add("index", static_cast<int64_t>(data_[at + 10]));
      part.Add("of", static_cast<int64_t>(data_[at + 11]));
      part.Add("length", static_cast<int64_t>(psot));
      // Comes after the fields are added, so a rejected tile-part still shows its values. 14 bytes
      // is the least that holds the SOT segment (12) and the SOD marker (2).
      if (psot != 0 && (psot < 14 || end > length_)) {
        problem_ = "tile-part at byte " + std::to_string(at) + ": Psot " + std::to_string(psot) +
                   (end > length_ ? " runs past the end (" + std::to_string(length_) + " bytes)" : " is too small");
        part.Add("problem", problem_);
        return Stop(error);
      }
      size_t h = at + 12;
      Report& header = part.Child("header");
      if (!Segments(&h, end, &header, kSod)) return Stop(error);
      // Segments leaves h on the SOD marker and succeeds only when that marker lies wholly before
      // end, so body is at most end.
      const size_t body = h + 2;
      part.Add("packet data bytes", static_cast<int64_t>(end > body ? end - body : 0));
      // Coded data never holds a byte above 0x8F after 0xFF, so these are markers.
      for (size_t i = body; i + 1 < end; ++i) {
        if (data_[i] == 0xFF && Be(i, 2) == kSop) ++sop;
        if (data_[i] == 0xFF && Be(i, 2) == kEph) ++eph;
      }
      ++count;
      at = end;
    }
    // The totals are added only after a complete walk; a report that was stopped early has none of
    // them.
    out_->Add("tile-part count", count);
    out_->Add("SOP markers", sop);
    out_->Add("EPH markers", eph);
    return true;
  }

 private:
  // Bytes past the end count as zero, so a lone 0xFF at the end reads as 0xFF00, which is no
  // marker known here.
  uint32_t Be(size_t at, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | (at + i < length_ ? data_[at + i] : 0);
    return v;
  }
  uint16_t Marker(size_t at) const { return static_cast<uint16_t>(Be(at, 2)); }

  // Segments from *at up to the `until` marker, each as a child named after it.
  bool Segments(size_t* at, size_t end, Report* out, uint16_t until) {
    while (*at + 2 <= end && Marker(*at) != until) {
      const uint16_t marker = Marker(*at);
      if ((marker >> 8) != 0xFF || *at + 4 > end) {
        problem_ = "expected a marker segment at byte " + std::to_string(*at);
        return false;
      }
      const uint32_t length = Be(*at + 2, 2);
      // The length counts its own two bytes but not the marker: 12 means a body of 10 bytes and
      // the next marker 14 bytes on. Below 2, the length - 2 passed to Segment would wrap.
      if (length < 2 || *at + 2 + length > end) {
        problem_ = "marker segment " + Hex(marker, 4) + " at byte " + std::to_string(*at) + " runs past its end";
        return false;
      }
      const char* name = MarkerName(marker);
      Report& segment =
          Repeatable(marker) ? out->RepeatableChild(name != nullptr ? name : Hex(marker, 4)) : out->Child(name);
      segment.Add("offset", static_cast<int64_t>(*at));
      segment.Add("length", static_cast<int64_t>(length));
      // The component count lies 38 bytes past the marker, and a length of 38 is the least that
      // reaches past it. It is set before Segment runs, and later segments use it.
      if (marker == kSiz && length >= 38) components_ = static_cast<int32_t>(Be(*at + 38, 2));
      Segment(marker, data_ + *at + 4, length - 2, components_, &segment);
      *at += 2 + length;
    }
    // The loop ends either on the wanted marker or for lack of room, and this tells the two apart.
    if (*at + 2 > end) {
      problem_ = std::string("no ") + (until == kSod ? "SOD" : "SOT") + " before the end";
      return false;
    }
    return true;
  }

  // The failing step has to set problem_ first. The result is false in all cases, so that Walk can
  // return it directly.
  bool Stop(std::string* error) {
    out_->Add("problem", problem_);
    *error = problem_;
    return false;
  }

  const uint8_t* data_;
  size_t length_;
  Report* out_;
  int32_t components_ = 3;  // a frame has at most three
  std::string problem_;
};

}  // namespace

// Each call makes a new Walker, so the component count of one frame does not carry over to the
// next.
bool DumpCodestream(const uint8_t* data, size_t length, Report* out, std::string* error) {
  Walker walker(data, length, out);
  return walker.Walk(error);
}

}  // namespace txw2::info
