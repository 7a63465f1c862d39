// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/entropy/code_block_passes.h"

#include <bit>
#include <type_traits>

#include "codec/blockdec/entropy/code_block_state.h"
#include "codec/blockdec/entropy/mq_decoder_inline.h"

namespace txw2 {
namespace {

// Decisions of an arithmetic-coded pass, on checked-out registers.
struct MqSource {
  MqRegisters r;
  MqContext* contexts;
  TXW2_MQ_INLINE uint32_t Decide(int32_t context) {
    return static_cast<uint32_t>(PassDecision(&r, contexts + context));
  }
  // Annex D.3.2: the sign is the decision XOR the table's bit.
  TXW2_MQ_INLINE uint32_t Sign(uint32_t entry) {
    return static_cast<uint32_t>(PassDecision(&r, contexts + (entry & 31))) ^ (entry >> 7);
  }
  TXW2_MQ_INLINE uint32_t Uniform() { return static_cast<uint32_t>(PassUniform(&r)); }
  // Four MPS-0 run-length decisions at once when all four take the fast path.
  TXW2_MQ_INLINE bool FourQuietRuns() {
    const uint64_t word = contexts[kRunLengthContext].word;
    if ((word & 1) != 0) return false;
    const int64_t four = 4 * static_cast<int64_t>(word);
    if (r.d - four < 0) return false;
    r.d -= four;
    return true;
  }
};

// Decisions of a raw pass (Annex D.6): plain bits, the sign without context.
struct RawSource {
  RawRegisters r;
  uint32_t Decide(int32_t) { return static_cast<uint32_t>(PassRawBit(&r)); }
  uint32_t Sign(uint32_t) { return static_cast<uint32_t>(PassRawBit(&r)); }
};

// A source that reports every decision to a trace (the traced form of the
// passes, instantiated beside the plain one): the context number, or
// kTraceUniform and kTraceRaw.
template <class Base>
struct Traced : Base {
  const DecisionTrace* trace;
  uint32_t Decide(int32_t context) {
    const uint32_t bit = Base::Decide(context);
    trace->decision(trace->arg, IsRaw() ? kTraceRaw : context, static_cast<int32_t>(bit));
    return bit;
  }
  uint32_t Sign(uint32_t entry) {
    const uint32_t bit = Base::Sign(entry);
    const int32_t raw = static_cast<int32_t>(bit);
    trace->decision(trace->arg, IsRaw() ? kTraceRaw : static_cast<int32_t>(entry & 31),
                    IsRaw() ? raw : raw ^ static_cast<int32_t>(entry >> 7));
    return bit;
  }
  uint32_t Uniform() {
    const uint32_t bit = Base::Uniform();
    trace->decision(trace->arg, kTraceUniform, static_cast<int32_t>(bit));
    return bit;
  }
  bool FourQuietRuns() {
    if (!Base::FourQuietRuns()) return false;
    for (int i = 0; i < 4; ++i) trace->decision(trace->arg, kRunLengthContext, 0);
    return true;
  }
  static constexpr bool IsRaw() { return std::is_same_v<Base, RawSource>; }
};

// Index into kSignContexts for row r of a column whose word is `here`, with
// `left` and `right` the words of its neighbouring columns: significance and
// sign of the left, right, above and below neighbours.
inline uint32_t SignIndex(uint32_t here, uint32_t left, uint32_t right, int32_t r) {
  const int32_t s = 3 * r;
  const int32_t belowSign = r == 3 ? kBelowSignShift : 24 + s;
  // For a neighbour that is not significant the sign position holds its
  // outside bit; the table ignores sign bits without their significance bit.
  return ((here >> (3 + s)) & 1) | (((left >> (21 + s)) & 1) << 1) | (((here >> (5 + s)) & 1) << 2) |
         (((right >> (21 + s)) & 1) << 3) | (((here >> (1 + s)) & 1) << 4) |
         (((here >> (kAboveSignShift + s)) & 1) << 5) | (((here >> (7 + s)) & 1) << 6) |
         (((here >> belowSign) & 1) << 7);
}

// Marks row r of the column at w significant: its own word is `*here` and
// the word of the column to its right `*right`, held in registers by the
// caller; the significance is copied into the
// other neighbouring words in memory. In VCAUSAL mode the stripe above never
// learns about row 0, so no stripe depends on the one below it.
inline void BecomeSignificant(uint32_t* w, uint32_t* here, uint32_t* right, int32_t stride, int32_t r,
                              uint32_t negative, bool vcausal, uint32_t visited) {
  *here |= SigBit(r) | (negative << (21 + 3 * r)) | visited;
  w[-1] |= RightSigBit(r);
  *right |= LeftSigBit(r);
  if (r == 0 && !vcausal) {
    uint32_t* up = w - stride;
    up[-1] |= 1u << 17;
    up[0] |= (1u << 16) | (negative << kBelowSignShift);
    up[1] |= 1u << 15;
  }
  if (r == 3) {
    uint32_t* down = w + stride;
    down[-1] |= 1u << 2;
    down[0] |= (1u << 1) | (negative << kAboveSignShift);
    down[1] |= 1u;
  }
}

// Significance propagation (Annex D.3.1): samples that are not significant
// but have a significant neighbour. A zero word has no such sample; when the
// word three columns on is zero too, the two columns between have none
// either, so the scan jumps there.
template <class Source>
void Significance(const PassFrame& f, Source& checkedOut) {
  // A copy whose address never leaves this function: the compiler keeps the
  // registers in machine registers instead of reloading them after every
  // store to the state words or coefficients (which may alias them).
  Source source = checkedOut;
  const uint8_t* zc = f.zeroContexts->data();
  const uint32_t point = 3u << (f.position - 1);
  const int32_t width = f.width, stride = f.stride, stripes = f.stripes;
  const bool vcausal = f.vcausal;
  for (int32_t s = 0; s < stripes; ++s) {
    uint32_t* w = f.states + s * stride;
    uint32_t* coefficients = f.coefficients + 4 * s * width;
    // The word of column x lives in a register, `word`, for its four rows,
    // and so does the word of column x + 1 while x is coded: the left
    // significance that x gives it stays in the register that becomes the
    // next column's word, instead of a store and a reload.
    uint32_t word = w[0];
    for (int32_t x = 0; x < width; ++x) {
      if (word == 0) {
        const uint32_t ahead = w[x + 3];
        if (ahead == 0) {
          x += 2;
          word = ahead;
        } else {
          word = w[x + 1];
        }
        continue;
      }
      // Every row significant or outside: nothing to code here (the word
      // may hold left significance given by the column before).
      if ((((word >> 4) | (word >> 21)) & 0x249) == 0x249) {
        w[x] = word;
        word = w[x + 1];
        continue;
      }
      uint32_t right = w[x + 1];
      // Unrolled so that every row's bit positions are constants.
#pragma GCC unroll 4
      for (int32_t r = 0; r < 4; ++r) {
        if ((word & (SigBit(r) | SignOrOutsideBit(r))) != 0) continue;
        const uint32_t nb = (word >> (3 * r)) & kNeighbourhoodMask;
        if (nb == 0) continue;
        if (source.Decide(zc[nb]) == 0) {
          word |= VisitedBit(r);
          continue;
        }
        const uint32_t negative = source.Sign(kSignContexts[SignIndex(word, w[x - 1], right, r)]);
        BecomeSignificant(w + x, &word, &right, stride, r, negative, vcausal, VisitedBit(r));
        coefficients[r * width + x] = (negative << 31) | point;
      }
      w[x] = word;
      word = right;
    }
  }
  checkedOut = source;
}

// Magnitude refinement (Annex D.3.3) of samples significant since the last
// cleanup. Decision d keeps (1) or clears (0) bit p, the old reconstruction
// point, and sets the new one at p - 1. No state word changes. Only columns
// with a refine bit are visited, found by a bit scan over the stripe's mask
// of such columns (kept by the cleanup pass), and within a column only its
// refine bits.
template <class Source>
void Refinement(const PassFrame& f, Source& checkedOut) {
  Source source = checkedOut;
  const int32_t p = f.position;
  const uint32_t point = 1u << (p - 1);
  const int32_t width = f.width, stride = f.stride, stripes = f.stripes;
  const int32_t maskWords = f.maskWords;
  for (int32_t s = 0; s < stripes; ++s) {
    const uint32_t* w = f.states + s * stride;
    uint32_t* coefficients = f.coefficients + 4 * s * width;
    const uint32_t* mask = f.refineColumns + s * maskWords;
    for (int32_t m = 0; m < maskWords; ++m) {
      for (uint32_t columns = mask[m]; columns != 0; columns &= columns - 1) {
        const int32_t x = 32 * m + std::countr_zero(columns);
        const uint32_t word = w[x];
        // Without a branch: later (refined before) gives 17, else 15 + busy.
        static_assert(kRefineBusyContext == kRefineQuietContext + 1 && kRefineLaterContext == kRefineQuietContext + 2);
        auto refine = [&](int32_t r) __attribute__((always_inline)) {
          uint32_t& c = coefficients[r * width + x];
          const int32_t later = ((c & 0x7FFFFFFF) >> p) >= 4 ? 1 : 0;
          const int32_t busy = ((word >> (3 * r)) & kNeighbourhoodMask) != 0 ? 1 : 0;
          const uint32_t d = source.Decide(kRefineQuietContext + (busy | later) + later);
          c = (c ^ ((d ^ 1) << p)) | point;
        };
        if ((word & kRefineMask) == kRefineMask) {
          // All four rows (most columns once a region is significant): one
          // test instead of a scan.
          refine(0);
          refine(1);
          refine(2);
          refine(3);
          continue;
        }
        for (uint32_t rows = (word & kRefineMask) >> 19; rows != 0; rows &= rows - 1) {
          refine(std::countr_zero(rows) / 3);
        }
      }
    }
  }
  checkedOut = source;
}

// Marks column x in its stripe's mask of columns with a refine bit once the
// column's word has a significant row (significance only grows).
inline void NoteRefineColumn(uint32_t* refineColumns, int32_t x, uint32_t word) {
  refineColumns[x >> 5] |= static_cast<uint32_t>((word & kSigMask) != 0) << (x & 31);
}

// Cleanup (Annex D.3.4) of every sample not yet significant and not visited,
// with run-length coding of all-zero columns. A zero word means the whole
// column and its neighbourhood are insignificant, unvisited and inside the
// block. At the end of every column that was coded, refine bits are taken
// from the significance bits (and the column entered in the stripe's mask of
// columns to refine) and visited bits are cleared.
template <class Source>
void Cleanup(const PassFrame& f, Source& checkedOut, bool segmentMark) {
  Source source = checkedOut;
  const uint8_t* zc = f.zeroContexts->data();
  const uint32_t point = 3u << (f.position - 1);
  const int32_t width = f.width, stride = f.stride, stripes = f.stripes;
  const bool vcausal = f.vcausal;
  for (int32_t s = 0; s < stripes; ++s) {
    uint32_t* w = f.states + s * stride;
    uint32_t* coefficients = f.coefficients + 4 * s * width;
    uint32_t* refineColumns = f.refineColumns + s * f.maskWords;
    // As in the significance pass, the next column's word is held in a
    // register while a column is coded and becomes the next `word`.
    uint32_t word = w[0];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t* column = w + x;
      uint32_t right;
      int32_t firstRow = 0;
      if (word == 0) {
        // Words x and x + 3 zero: the four columns x..x+3 are all run-length
        // columns; when four MPS-0 decisions take the fast path, take them at once.
        if (column[3] == 0 && source.FourQuietRuns()) {
          x += 3;
          word = column[4];
          continue;
        }
        if (source.Decide(kRunLengthContext) == 0) {
          word = column[1];
          continue;
        }
        right = column[1];
        int32_t r0 = 2 * static_cast<int32_t>(source.Uniform());
        r0 += static_cast<int32_t>(source.Uniform());
        const uint32_t negative = source.Sign(kSignContexts[SignIndex(word, column[-1], right, r0)]);
        BecomeSignificant(column, &word, &right, stride, r0, negative, vcausal, 0);
        coefficients[r0 * width + x] = (negative << 31) | point;
        firstRow = r0 + 1;
      } else if ((((word >> 4) | (word >> 20) | (word >> 21)) & 0x249) == 0x249) {
        // Every row significant, visited or outside: nothing to code here.
        *column = (word | ((word & kSigMask) << 15)) & ~kVisitedMask;
        NoteRefineColumn(refineColumns, x, word);
        word = column[1];
        continue;
      } else {
        right = column[1];
      }
#pragma GCC unroll 4
      for (int32_t r = 0; r < 4; ++r) {
        if (r < firstRow) continue;
        if ((word & (SigBit(r) | VisitedBit(r) | SignOrOutsideBit(r))) != 0) continue;
        const uint32_t nb = (word >> (3 * r)) & kNeighbourhoodMask;
        if (source.Decide(zc[nb]) == 0) continue;
        const uint32_t negative = source.Sign(kSignContexts[SignIndex(word, column[-1], right, r)]);
        BecomeSignificant(column, &word, &right, stride, r, negative, vcausal, 0);
        coefficients[r * width + x] = (negative << 31) | point;
      }
      *column = (word | ((word & kSigMask) << 15)) & ~kVisitedMask;
      NoteRefineColumn(refineColumns, x, word);
      word = right;
    }
  }
  if (segmentMark) {
    // Annex D.5: four UNIFORM symbols, 1010 when sound; the value is not checked.
    for (int i = 0; i < 4; ++i) source.Uniform();
  }
  checkedOut = source;
}

void CheckOutSource(MqDecoder* decoder, MqSource* source) {
  source->contexts = decoder->contexts;
  CheckOut(decoder, &source->r);
}
void CheckInSource(MqDecoder* decoder, const MqSource& source) { CheckIn(decoder, source.r); }
void CheckOutSource(MqDecoder* decoder, RawSource* source) { RawCheckOut(decoder, &source->r); }
void CheckInSource(MqDecoder* decoder, const RawSource& source) { RawCheckIn(decoder, source.r); }

// Runs pass(frame, source) on the decoder's registers, in the traced form when
// there is a trace.
template <class Source, class Pass>
void RunPass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace, Pass pass) {
  if (trace == nullptr) {
    Source source{};
    CheckOutSource(decoder, &source);
    pass(frame, source);
    CheckInSource(decoder, source);
  } else {
    Traced<Source> source{};
    source.trace = trace;
    CheckOutSource(decoder, &source);
    pass(frame, source);
    CheckInSource(decoder, source);
  }
}

}  // namespace

void SignificancePass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace) {
  RunPass<MqSource>(frame, decoder, trace, [](const PassFrame& f, auto& s) { Significance(f, s); });
}

void RefinementPass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace) {
  RunPass<MqSource>(frame, decoder, trace, [](const PassFrame& f, auto& s) { Refinement(f, s); });
}

void CleanupPass(const PassFrame& frame, MqDecoder* decoder, bool segmentMark, const DecisionTrace* trace) {
  RunPass<MqSource>(frame, decoder, trace, [segmentMark](const PassFrame& f, auto& s) { Cleanup(f, s, segmentMark); });
}

void RawSignificancePass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace) {
  RunPass<RawSource>(frame, decoder, trace, [](const PassFrame& f, auto& s) { Significance(f, s); });
}

void RawRefinementPass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace) {
  RunPass<RawSource>(frame, decoder, trace, [](const PassFrame& f, auto& s) { Refinement(f, s); });
}

}  // namespace txw2
