// SPDX-License-Identifier: BSD-2-Clause
// MQ arithmetic decoder (ISO/IEC 15444-1 Annex C) for the codeword segments of
// one code-block, and the raw bit reader of bypass segments (Annex D.6).
//
// A and C sit in 64-bit registers, scaled by 2^29 against Annex C's 32-bit C
// register: the interval A (Annex C 0x8000 to 0xFFFF) occupies bits 45-60, C
// the same bits down to its bit 29 (Annex C's bit 0), and below that C holds
// the code bytes read ahead of Annex C. Bits 61-63 stay clear, which leaves
// room for four Qe values to be taken off at once. The count CT is the number
// of code bits below bit 45. Renormalisation is one shift by the count of
// leading zeros; bytes come in four at a time when none of them and not the
// byte before is 0xFF, else one at a time by the marker rules. The end of a
// segment is marked by 0xFF bytes written behind it while it is open.
#pragma once

#include <cstdint>

namespace txw2 {

inline constexpr int32_t kMqContextCount = 18;
inline constexpr int32_t kMqStateCount = 47;
inline constexpr int32_t kMqShift = 45;                                      // Annex C A bit 0 in the register
inline constexpr int64_t kMqHalf = int64_t{0x8000} << kMqShift;              // Annex C 0x8000, scaled
inline constexpr int64_t kMqCodeMask = (int64_t{1} << (kMqShift + 16)) - 1;  // Annex C C's 32 bits
inline constexpr uint64_t kMqUniformWord = uint64_t{0x5601} << kMqShift;     // Qe of state 46, MPS 0
// Bytes behind a segment that the decoder uses: it fills them with 0xFF
// (restored by FinishSegment), and its four-byte loads reach the last of them.
inline constexpr int32_t kMqSegmentSlack = 5;

struct MqTransition;

// A stored context: Qe << kMqShift of its current state plus its MPS in bit
// 0, and the transition entry of that (state, MPS) pair. No state index is kept.
struct MqContext {
  uint64_t word = 0;
  const MqTransition* transition = nullptr;
};

// What a context becomes: its new word and the entry of its new state.
struct MqSuccessor {
  uint64_t word;
  const MqTransition* next;
};

// One entry of the state table, for a pair (state, MPS): the successor after
// an MPS renormalisation (after[0]) and after an LPS renormalisation
// (after[1]), so that the decision itself, 0 or 1, picks the pair.
struct MqTransition {
  MqSuccessor after[2];
};

struct MqDecoder {
  int64_t A = 0;
  int64_t C = 0;
  int32_t CT = 0;  // arithmetic: code bits below bit 45; raw: bits left of B
  uint32_t B = 0;  // raw: the byte being read
  uint8_t* start = nullptr;
  const uint8_t* next = nullptr;
  int32_t length = 0;
  uint8_t saved[kMqSegmentSlack] = {};
  MqContext contexts[kMqContextCount];
};

// Builds the process-wide state table once (thread-safe); cheap after the
// first call.
void BuildStateTable();
// The 94 entries, index 2 x state + MPS. BuildStateTable must have run.
// With MqQe only the tests read the table this way (to check it against
// Table C.2); they stay here because the table and Qe values are private to
// mq_state_table.cpp.
const MqTransition* MqStateTable();
// Qe of a state (ISO/IEC 15444-1 Table C.2), unscaled.
uint32_t MqQe(int32_t state);

void SetContext(MqContext* context, int32_t state, int32_t mps);
// Opens a segment of length bytes at first. The kMqSegmentSlack bytes behind
// it are saved and replaced by 0xFF until FinishSegment, so the buffer must
// have that many writable bytes behind the segment.
void StartSegment(MqDecoder* decoder, uint8_t* first, int32_t length, bool arithmetic);
void FinishSegment(MqDecoder* decoder);

// ---------------------------------------------------------------------------
// A coding pass's local copy of the registers. a and c are A and C less the
// distance d = min(A - half, C): while d stays at or above 0 after taking q
// off, the decision is MPS with no renormalisation, so the common path is one
// subtraction and one sign test.
struct MqRegisters {
  int64_t a;
  int64_t c;
  int64_t d;
  int32_t ct;
  const uint8_t* next;
};

struct RawRegisters {
  int32_t ct;
  uint32_t b;
  const uint8_t* next;
};

void CheckOut(const MqDecoder* decoder, MqRegisters* registers);
void CheckIn(MqDecoder* decoder, const MqRegisters& registers);
void RawCheckOut(const MqDecoder* decoder, RawRegisters* registers);
void RawCheckIn(MqDecoder* decoder, const RawRegisters& registers);

}  // namespace txw2
