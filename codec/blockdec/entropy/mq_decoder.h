// MQ arithmetic decoder (ISO/IEC 15444-1 Annex C) for the codeword segments of
// one code-block, and the raw bit reader of bypass segments (Annex D.6).
//
// Registers are scaled by 256 against Annex C: A holds the Annex C interval
// times 256 (renormalised to at least 0x800000), and C is compared directly
// with a probability estimate shifted left by 8. The end of a segment is found
// through a two-byte 0xFF terminator written behind it while it is open.
#pragma once

#include <cstdint>

namespace txw2 {

inline constexpr int32_t kMqContextCount = 18;
inline constexpr int32_t kMqStateCount = 47;
inline constexpr int32_t kMqHalf = 0x800000;        // Annex C 0x8000, scaled
inline constexpr uint32_t kMqUniformWord = 0x560100;  // Qe of state 46, scaled, MPS 0

struct MqTransition;

// A stored context: Qe << 8 of its current state plus its MPS in bit 0, and
// the transition entry of that (state, MPS) pair. No state index is kept.
struct MqContext {
  uint32_t word = 0;
  const MqTransition* transition = nullptr;
};

// What a context becomes: its new word and the entry of its new state.
struct MqSuccessor {
  uint32_t word;
  const MqTransition* next;
};

// One entry of the state table, for a pair (state, MPS): the successor after
// an MPS renormalisation (after[0]) and after an LPS renormalisation
// (after[1]), so that the decision itself, 0 or 1, picks the pair.
struct MqTransition {
  MqSuccessor after[2];
};

struct MqDecoder {
  int32_t A = 0;
  int32_t C = 0;
  int32_t CT = 0;
  uint32_t B = 0;
  uint8_t* start = nullptr;
  const uint8_t* next = nullptr;
  int32_t length = 0;
  uint8_t saved0 = 0;
  uint8_t saved1 = 0;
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
// Opens a segment of length bytes at first. The two bytes behind it are saved
// and replaced by 0xFF 0xFF until FinishSegment, so the buffer must have two
// writable bytes behind the segment.
void StartSegment(MqDecoder* decoder, uint8_t* first, int32_t length, bool arithmetic);
void FinishSegment(MqDecoder* decoder);

// ---------------------------------------------------------------------------
// A coding pass's local copy of the registers. a and c are A and C less the
// distance d = min(A - 0x800000, C): while d stays at or above 0 after taking
// q off, the decision is MPS with no renormalisation, so the common path is
// one subtraction and one sign test.
struct MqRegisters {
  int32_t a;
  int32_t c;
  int32_t d;
  int32_t ct;
  uint32_t b;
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
