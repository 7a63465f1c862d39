// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/block_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/mq_encoder.h"

namespace txw2::test {
namespace {

// Turns one code-block of signed samples into segments of arithmetic-coded or raw bits, and works
// out alongside them the words a decoder should give back. Run derives the pass count from the
// largest magnitude, then takes the passes from the top bit plane down, opening and closing
// segments around them. The passes share per-sample significance state, so pass order and scan
// order decide which contexts later samples see. The lowest plane recorded for a sample becomes
// its expected word, and LoadJob copies bytes and pass lengths into a decoder's job.
enum class Pass { kSignificance, kRefinement, kCleanup };

// Good for one block and one Run: the per-sample arrays start cleared in the constructor, and Run
// does not clear them again.
class BlockEncoder {
 public:
  BlockEncoder(const std::vector<int32_t>& values, const BlockShape& blockShape) : spec_(blockShape), values_(values) {
    const size_t n = static_cast<size_t>(blockShape.width) * static_cast<size_t>(blockShape.height);
    significant_.assign(n, 0);
    visited_.assign(n, 0);
    sigPlane_.assign(n, -1);
    lowest_.assign(n, -1);
  }

  EncodedBlock Run();

 private:
  int32_t Magnitude(int32_t y, int32_t x) const { return std::abs(values_[Index(y, x)]); }
  size_t Index(int32_t y, int32_t x) const {
    return static_cast<size_t>(y) * static_cast<size_t>(spec_.width) + static_cast<size_t>(x);
  }
  // Significance of a neighbour as seen from a sample in row `fromY`; in
  // VCAUSAL mode samples of the next stripe count as insignificant.
  int32_t Sig(int32_t y, int32_t x, int32_t fromY) const {
    if (y < 0 || x < 0 || y >= spec_.height || x >= spec_.width) return 0;
    // From row 3, row 4 lies in the next stripe and reads as 0; from row 4, row 3 still counts.
    if ((spec_.style & kStyleVCausal) != 0 && y / 4 > fromY / 4) return 0;
    return significant_[Index(y, x)];
  }
  // +1 significant positive, -1 significant negative, 0 otherwise.
  int32_t SignedSig(int32_t y, int32_t x, int32_t fromY) const {
    if (Sig(y, x, fromY) == 0) return 0;
    return values_[Index(y, x)] < 0 ? -1 : 1;
  }
  int32_t ZeroContext(int32_t y, int32_t x) const;
  bool QuietNeighbourhood(int32_t y, int32_t x) const;
  void CodeSign(int32_t y, int32_t x);
  void Bit(int32_t context, int32_t bit);
  void MakeSignificant(int32_t y, int32_t x, int32_t plane);
  void SignificancePass(int32_t plane);
  void RefinementPass(int32_t plane);
  void CleanupPass(int32_t plane);
  void ResetContexts();
  void OpenSegment(int32_t pass, int32_t passes);
  void CloseSegment(EncodedBlock* out);

  BlockShape spec_;
  // Held by reference, so the caller's vector must outlive the encoder.
  const std::vector<int32_t>& values_;
  std::vector<uint8_t> significant_;
  // Set once the significance pass has coded a sample in the current plane, whether its bit was 0
  // or 1, so that cleanup does not code it twice.
  std::vector<uint8_t> visited_;
  // The plane where a sample became significant; refinement uses it to leave out samples found in
  // the current plane and to spot a first refinement.
  std::vector<int32_t> sigPlane_;
  std::vector<int32_t> lowest_;  // lowest plane coded so far, -1 when not significant
  // Indices 0-8 serve zero coding, 9 run length, 10-14 signs and 15-17 refinement.
  MqEncoderContext contexts_[18];
  MqEncoder mq_;
  RawEncoder raw_;
  bool rawSegment_ = false;
  bool tracking_ = true;  // false for passes beyond what a decoder decodes
  int32_t segmentStart_ = 0;
  int32_t segmentEnd_ = 0;
};

void BlockEncoder::ResetContexts() {
  for (MqEncoderContext& c : contexts_) c = MqEncoderContext{};
  contexts_[0].state = 4;
  contexts_[9].state = 3;
}

void BlockEncoder::Bit(int32_t context, int32_t bit) {
  if (rawSegment_) {
    raw_.Put(bit);
  } else {
    mq_.Encode(&contexts_[context], bit);
  }
}

// Table D.1, written out per orientation.
int32_t BlockEncoder::ZeroContext(int32_t y, int32_t x) const {
  int32_t h = Sig(y, x - 1, y) + Sig(y, x + 1, y);
  int32_t v = Sig(y - 1, x, y) + Sig(y + 1, x, y);
  const int32_t d = Sig(y - 1, x - 1, y) + Sig(y - 1, x + 1, y) + Sig(y + 1, x - 1, y) + Sig(y + 1, x + 1, y);
  // HH ranks by diagonal neighbours first; the other bands rank by h, then v, then d.
  if (spec_.band == 3) {
    const int32_t hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) {
      if (hv >= 2) return 5;
      return hv == 1 ? 4 : 3;
    }
    if (hv >= 2) return 2;
    return hv;
  }
  // HL swaps the two directions so that one ladder serves both cases: two vertical neighbours give
  // context 8 here, where LL and LH give 4.
  if (spec_.band == 1) std::swap(h, v);
  if (h == 2) return 8;
  if (h == 1) {
    if (v >= 1) return 7;
    return d >= 1 ? 6 : 5;
  }
  if (v == 2) return 4;
  if (v == 1) return 3;
  if (d >= 2) return 2;
  return d;
}

bool BlockEncoder::QuietNeighbourhood(int32_t y, int32_t x) const {
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if ((dy != 0 || dx != 0) && Sig(y + dy, x + dx, y) != 0) return false;
    }
  }
  return true;
}

// Table D.3; raw passes put the sign itself.
void BlockEncoder::CodeSign(int32_t y, int32_t x) {
  const int32_t negative = values_[Index(y, x)] < 0 ? 1 : 0;
  if (rawSegment_) {
    raw_.Put(negative);
    return;
  }
  const int32_t h = std::clamp(SignedSig(y, x - 1, y) + SignedSig(y, x + 1, y), -1, 1);
  const int32_t v = std::clamp(SignedSig(y - 1, x, y) + SignedSig(y + 1, x, y), -1, 1);
  static const int32_t kContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};  // [h+1][v+1]
  const int32_t annex = kContext[h + 1][v + 1];
  // The coded bit says whether the sign differs from the one the neighbours predict. With a single
  // negative left neighbour, h = -1 and v = 0 give label 12 and flip 1, so a negative sample codes
  // 0.
  const int32_t flip = (h < 0 || (h == 0 && v < 0)) ? 1 : 0;
  // The table's labels run from 9 to 13; adding 1 steps past the run-length context at index 9.
  mq_.Encode(&contexts_[annex + 1], negative ^ flip);
}

void BlockEncoder::MakeSignificant(int32_t y, int32_t x, int32_t plane) {
  significant_[Index(y, x)] = 1;
  sigPlane_[Index(y, x)] = plane;
}

// Scans stripes of four rows, column by column. A sample that turns significant counts at once for
// the samples after it, so the scan order must match the decoder's.
void BlockEncoder::SignificancePass(int32_t plane) {
  for (int32_t y0 = 0; y0 < spec_.height; y0 += 4) {
    for (int32_t x = 0; x < spec_.width; ++x) {
      for (int32_t y = y0; y < std::min(y0 + 4, spec_.height); ++y) {
        const size_t i = Index(y, x);
        if (significant_[i] != 0 || QuietNeighbourhood(y, x)) continue;
        const int32_t bit = (Magnitude(y, x) >> plane) & 1;
        Bit(ZeroContext(y, x), bit);
        visited_[i] = 1;
        if (bit == 0) continue;
        CodeSign(y, x);
        MakeSignificant(y, x, plane);
        if (tracking_) lowest_[i] = plane;
      }
    }
  }
}

void BlockEncoder::RefinementPass(int32_t plane) {
  for (int32_t y0 = 0; y0 < spec_.height; y0 += 4) {
    for (int32_t x = 0; x < spec_.width; ++x) {
      for (int32_t y = y0; y < std::min(y0 + 4, spec_.height); ++y) {
        const size_t i = Index(y, x);
        // Samples that became significant in this plane already had this bit coded, so only those
        // from a higher plane are refined.
        if (significant_[i] == 0 || sigPlane_[i] <= plane) continue;
        int32_t context = 17;
        // The first refinement looks at the neighbourhood; later ones use context 17 whatever
        // surrounds the sample.
        if (sigPlane_[i] == plane + 1) context = QuietNeighbourhood(y, x) ? 15 : 16;
        Bit(context, (Magnitude(y, x) >> plane) & 1);
        if (tracking_) lowest_[i] = plane;
      }
    }
  }
}

void BlockEncoder::CleanupPass(int32_t plane) {
  for (int32_t y0 = 0; y0 < spec_.height; y0 += 4) {
    for (int32_t x = 0; x < spec_.width; ++x) {
      int32_t y = y0;
      const int32_t rows = std::min(4, spec_.height - y0);
      // A stripe with fewer than four rows never uses run-length coding.
      bool runLength = rows == 4;
      for (int32_t k = 0; k < rows && runLength; ++k) {
        const size_t i = Index(y0 + k, x);
        runLength = significant_[i] == 0 && visited_[i] == 0 && QuietNeighbourhood(y0 + k, x);
      }
      if (runLength) {
        int32_t first = 4;
        // Counting down leaves the topmost row with a set bit in `first`, or 4 when there is none.
        for (int32_t k = 3; k >= 0; --k) {
          if (((Magnitude(y0 + k, x) >> plane) & 1) != 0) first = k;
        }
        mq_.Encode(&contexts_[9], first < 4 ? 1 : 0);
        if (first == 4) continue;
        // The row goes out as two bits, high one first. Column bits 0,0,1,1 give first = 2: code
        // 1, then 1 and 0, then the sign. Rows 0 and 1 are implied zeros, and normal coding
        // resumes at row 3.
        mq_.EncodeUniform(first >> 1);
        mq_.EncodeUniform(first & 1);
        CodeSign(y0 + first, x);
        MakeSignificant(y0 + first, x, plane);
        if (tracking_) lowest_[Index(y0 + first, x)] = plane;
        y = y0 + first + 1;
      }
      for (; y < y0 + rows; ++y) {
        const size_t i = Index(y, x);
        if (significant_[i] != 0 || visited_[i] != 0) continue;
        const int32_t bit = (Magnitude(y, x) >> plane) & 1;
        mq_.Encode(&contexts_[ZeroContext(y, x)], bit);
        if (bit == 0) continue;
        CodeSign(y, x);
        MakeSignificant(y, x, plane);
        if (tracking_) lowest_[i] = plane;
      }
    }
  }
  // Cleanup ends the plane; a mark left over would make the next plane's cleanup skip a sample it
  // has to code.
  std::fill(visited_.begin(), visited_.end(), 0);
  if ((spec_.style & kStyleSegMark) != 0) {
    for (int32_t k = 3; k >= 0; --k) mq_.EncodeUniform((spec_.segmentMark >> k) & 1);
  }
}

Pass TypeOf(int32_t pass) {
  if (pass == 0) return Pass::kCleanup;
  const int32_t k = (pass - 1) % 3;
  return k == 0 ? Pass::kSignificance : (k == 1 ? Pass::kRefinement : Pass::kCleanup);
}

void BlockEncoder::OpenSegment(int32_t pass, int32_t passes) {
  const bool bypass = (spec_.style & kStyleBypass) != 0;
  const Pass type = TypeOf(pass);
  // Pass 10 is a significance pass, so with BYPASS raw coding starts there; cleanup passes stay
  // arithmetic-coded, which is why CleanupPass may call mq_ directly.
  rawSegment_ = bypass && pass >= 10 && type != Pass::kCleanup;
  int32_t end = passes;
  if ((spec_.style & kStyleTermAll) != 0) {
    end = pass + 1;
  } else if (bypass) {
    // BYPASS without TERMALL splits 13 passes into segments of 10, 2 and 1: passes 0-9, raw 10-11,
    // then cleanup 12.
    if (pass < 10) {
      end = 10;
    } else {
      end = rawSegment_ ? pass + 2 : pass + 1;
    }
  }
  segmentStart_ = pass;
  segmentEnd_ = std::min(end, passes);
  mq_.Start();
}

void BlockEncoder::CloseSegment(EncodedBlock* out) {
  const std::vector<uint8_t> bytes = rawSegment_ ? raw_.Finish() : mq_.Finish();
  out->data.insert(out->data.end(), bytes.begin(), bytes.end());
  // The segment's whole length goes on its first pass; its other passes keep the 0 that Run
  // assigned.
  out->passLengths[static_cast<size_t>(segmentStart_)] = static_cast<int32_t>(bytes.size());
  out->segmentPasses.push_back(segmentEnd_ - segmentStart_);
  out->segmentBytes.push_back(static_cast<int32_t>(bytes.size()));
}

EncodedBlock BlockEncoder::Run() {
  EncodedBlock out;
  int32_t largest = 0;
  for (int32_t v : values_) largest = std::max(largest, std::abs(v));
  int32_t planes = 0;
  while (planes < 31 && (largest >> planes) != 0) ++planes;
  out.missingPlanes = spec_.codedPlanes - planes;
  // The top plane has only a cleanup pass and each lower plane has three. A largest magnitude of 5
  // needs 3 planes, hence 7 passes; an all-zero block has none and yields no data.
  int32_t passes = planes == 0 ? 0 : 3 * planes - 2;
  if (spec_.passLimit >= 0) passes = std::min(passes, spec_.passLimit);
  out.passCount = passes;
  out.passLengths.assign(static_cast<size_t>(passes), 0);
  // Passes beyond this are still coded, but no longer lower the recorded plane. With K = 31 and no
  // missing planes the limit is 88, so passes 88-90 on plane 0 go untracked. This keeps `position`
  // below at 1 or more, leaving room for the midpoint bit.
  const int32_t decodable = 3 * (30 - out.missingPlanes) - 2;

  int32_t plane = planes - 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const Pass type = TypeOf(pass);
    // Pass 0 cleans up the top plane; every later plane begins with its significance pass, so the
    // step down belongs here.
    if (type == Pass::kSignificance) --plane;
    if (pass == 0 || pass == segmentEnd_) OpenSegment(pass, passes);
    // Contexts otherwise carry over from one segment to the next.
    if (pass == 0 || (spec_.style & kStyleReset) != 0) ResetContexts();
    tracking_ = pass < decodable;
    switch (type) {
      case Pass::kSignificance:
        SignificancePass(plane);
        break;
      case Pass::kRefinement:
        RefinementPass(plane);
        break;
      case Pass::kCleanup:
        CleanupPass(plane);
        break;
    }
    if (pass + 1 == segmentEnd_) CloseSegment(&out);
  }

  // Expected words: the true magnitude bits down to the lowest coded plane,
  // with the top coded plane K - 1 at bit 30 and the midpoint bit below.
  const int32_t stripes = (spec_.height + 3) / 4;
  out.expected.assign(static_cast<size_t>(4 * stripes * spec_.width), 0);
  for (int32_t y = 0; y < spec_.height; ++y) {
    for (int32_t x = 0; x < spec_.width; ++x) {
      const size_t i = Index(y, x);
      // Samples never found significant in a tracked pass keep the word 0, as do the padding rows
      // that fill the last stripe.
      if (lowest_[i] < 0) continue;
      const int32_t position = 31 - spec_.codedPlanes + lowest_[i];
      const uint32_t magnitude = static_cast<uint32_t>(Magnitude(y, x) >> lowest_[i]);
      // With K = 8, a sample of -5 coded down to plane 0 has position 23: 5 << 23, the midpoint at
      // bit 22 and the sign give 0x82C00000.
      uint32_t word = (magnitude << position) | (1u << (position - 1));
      if (values_[i] < 0) word |= 0x80000000u;
      out.expected[i] = word;
    }
  }
  return out;
}

}  // namespace

EncodedBlock EncodeCodeBlock(const std::vector<int32_t>& values, const BlockShape& blockShape) {
  BlockEncoder encoder(values, blockShape);
  return encoder.Run();
}

void LoadJob(const EncodedBlock& block, const BlockShape& blockShape, CodeBlockJob* job) {
  job->height = blockShape.height;
  job->width = blockShape.width;
  job->windowRow = 0;
  job->windowColumn = 0;
  job->windowRows = blockShape.height;
  job->windowColumns = blockShape.width;
  job->style = blockShape.style;
  job->band = blockShape.band;
  job->codedPlanes = blockShape.codedPlanes;
  job->missingPlanes = block.missingPlanes;
  const int32_t bytes = static_cast<int32_t>(block.data.size());
  ReserveJobData(job, bytes, block.passCount);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (bytes > 0) std::memcpy(job->data, block.data.data(), block.data.size());
  for (int32_t i = 0; i < block.passCount; ++i) job->passLengths[i] = block.passLengths[i];
  job->passCount = block.passCount;
}

}  // namespace txw2::test
