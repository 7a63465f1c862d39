// SPDX-License-Identifier: BSD-2-Clause
// The MQ probability state table of ISO/IEC 15444-1 Table C.2 and the
// process-wide transition table computed from it.
#include <mutex>

#include "codec/blockdec/entropy/mq_decoder.h"

namespace txw2 {
namespace {

struct QeRow {
  uint16_t qe;
  uint8_t nmps;
  uint8_t nlps;
};

// ISO/IEC 15444-1 Table C.2. SWITCH is set exactly where Qe is 0x5601 and the
// state is not 46 (states 0, 6 and 14).
constexpr QeRow kQeTable[kMqStateCount] = {
    {0x5601, 1, 1},   {0x3401, 2, 6},   {0x1801, 3, 9},   {0x0AC1, 4, 12},  {0x0521, 5, 29},  {0x0221, 38, 33},
    {0x5601, 7, 6},   {0x5401, 8, 14},  {0x4801, 9, 14},  {0x3801, 10, 14}, {0x3001, 11, 17}, {0x2401, 12, 18},
    {0x1C01, 13, 20}, {0x1601, 29, 21}, {0x5601, 15, 14}, {0x5401, 16, 14}, {0x5101, 17, 15}, {0x4801, 18, 16},
    {0x3801, 19, 17}, {0x3401, 20, 18}, {0x3001, 21, 19}, {0x2801, 22, 19}, {0x2401, 23, 20}, {0x2201, 24, 21},
    {0x1C01, 25, 22}, {0x1801, 26, 23}, {0x1601, 27, 24}, {0x1401, 28, 25}, {0x1201, 29, 26}, {0x1101, 30, 27},
    {0x0AC1, 31, 28}, {0x09C1, 32, 29}, {0x08A1, 33, 30}, {0x0521, 34, 31}, {0x0441, 35, 32}, {0x02A1, 36, 33},
    {0x0221, 37, 34}, {0x0141, 38, 35}, {0x0111, 39, 36}, {0x0085, 40, 37}, {0x0049, 41, 38}, {0x0025, 42, 39},
    {0x0015, 43, 40}, {0x0009, 44, 41}, {0x0005, 45, 42}, {0x0001, 45, 43}, {0x5601, 46, 46},
};

// The only process-wide codec state: fixed values, written once under
// std::call_once before any reader can see it.
MqTransition gStateTable[2 * kMqStateCount];
std::once_flag gStateTableOnce;

uint64_t Word(int32_t state, uint32_t mps) { return (static_cast<uint64_t>(kQeTable[state].qe) << kMqShift) + mps; }

bool Switches(int32_t state) { return kQeTable[state].qe == 0x5601 && state != 46; }

void FillStateTable() {
  for (int32_t s = 0; s < kMqStateCount; ++s) {
    for (uint32_t m = 0; m < 2; ++m) {
      MqTransition& entry = gStateTable[2 * s + m];
      const int32_t nmps = kQeTable[s].nmps;
      const int32_t nlps = kQeTable[s].nlps;
      const uint32_t lpsMps = Switches(s) ? 1 - m : m;
      entry.after[0] = {Word(nmps, m), &gStateTable[2 * nmps + m]};
      entry.after[1] = {Word(nlps, lpsMps), &gStateTable[2 * nlps + lpsMps]};
    }
  }
}

}  // namespace

void BuildStateTable() { std::call_once(gStateTableOnce, FillStateTable); }

const MqTransition* MqStateTable() { return gStateTable; }

uint32_t MqQe(int32_t state) { return kQeTable[state].qe; }

void SetContext(MqContext* context, int32_t state, int32_t mps) {
  context->word = Word(state, static_cast<uint32_t>(mps));
  context->transition = &gStateTable[2 * state + mps];
}

}  // namespace txw2
