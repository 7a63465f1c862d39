// SPDX-License-Identifier: BSD-2-Clause
// Test-side driver of tier-2 alone: opens a frame as the frame decode does,
// fetches tile 0 and asks for every code-block of every band in band order,
// recording what each hand-over delivers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/codestream/band_handover.h"
#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/code_block_job.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2::test {

struct BlockRecord {
  int32_t passes = 0;
  int32_t bytes = 0;
  int32_t missingPlanes = 0;
  int32_t streamPasses = 0;  // what the packet headers recorded for the block
  int32_t streamBytes = 0;
};
// (component, resolution, band, y index, x index)
using BlockKey = std::tuple<int, int, int, int, int>;

struct WalkOutcome {
  int32_t openResult = 0;
  bool fetched = false;
  int32_t firstFailure = DEC_OK;  // first hand-over status other than 1
  int32_t blocks = 0;
  std::map<BlockKey, BlockRecord> records;
  int32_t packetsRead = 0;
  int32_t packetCount = 0;
  bool sourceAtEnd = false;  // every byte of the frame taken, none beyond
  bool endOfData = false;
  int32_t chunksInUse = -1;  // after releasing the tile
  int32_t precinctsInUse = -1;
  int32_t peakChunks = 0;
};

inline FrameDescriptor DescriptorOf(const std::vector<uint8_t>& block, size_t frameBytes) {
  FrameDescriptor d{};
  std::memcpy(&d, block.data(), sizeof d);
  d.inputLength = static_cast<uint32_t>(frameBytes);
  d.stride = static_cast<int32_t>(RgbStride(d.width));
  return d;
}

// Image geometry as the SIZ finalisation derives it, when it has not.
inline void FillSizGeometry(ParamGroup* store, const FrameDescriptor& descriptor) {
  int32_t probe = 0;
  if (getInt(store, ParamKey::XYsiz, 0, 0, &probe)) return;
  setInt(store, ParamKey::Rsiz, 0, 0, 2);
  setInt(store, ParamKey::XYsiz, 0, 0, descriptor.height);
  setInt(store, ParamKey::XYsiz, 0, 1, descriptor.width);
  setInt(store, ParamKey::XYOsiz, 0, 0, 0);
  setInt(store, ParamKey::XYOsiz, 0, 1, 0);
  setInt(store, ParamKey::XYTsiz, 0, 0, descriptor.height);
  setInt(store, ParamKey::XYTsiz, 0, 1, descriptor.width);
  setInt(store, ParamKey::XYTOsiz, 0, 0, 0);
  setInt(store, ParamKey::XYTOsiz, 0, 1, 0);
}

// Steps 4 to 6 of the frame decode: quantisation override, finalisation and
// the whole-frame scope.
inline void PrepareParameters(Codestream* cs, ParamGroup* store, const FrameDescriptor& descriptor) {
  ParamGroup* qcd = findClass(store, kClassQcd);
  setBool(qcd, ParamKey::Sqcd_D, 0, 0, true);
  if (descriptor.quantSelector == 4) setFloat(qcd, ParamKey::Sqcd_S, 0, 0, std::bit_cast<float>(0x3AFFDA40u));
  finaliseAll(store);
  SetDecodingScope(cs, 0, cs->csiz < 3 ? cs->csiz : 3, 0, kNoLayerLimit,
                   Rect{cs->yOsiz, cs->xOsiz, cs->height, cs->width});
}

// Opens the frame as the frame decode does, up to its whole-frame scope:
// DEC_OK, or the failure of the SIZ set-up or of the opening. *out holds
// whatever was opened.
inline int32_t OpenForTier2(const uint8_t* frame, const FrameDescriptor& descriptor, std::unique_ptr<Codestream>* out) {
  StorePtr store(createStore());
  if (SetupSiz(store.get(), descriptor) != DEC_OK) return DEC_ERR_PARAM;
  FillSizGeometry(store.get(), descriptor);
  const int32_t result = OpenCodestream(out, std::move(store), frame, descriptor.inputLength);
  if (result != DEC_OK) return result;
  PrepareParameters(out->get(), (*out)->parameters.get(), descriptor);
  return DEC_OK;
}

// Drives tier-2 over an exactly sized copy of the frame.
inline WalkOutcome WalkFrame(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor,
                             bool decodeAll = true) {
  WalkOutcome out;
  std::unique_ptr<uint8_t[]> input(new uint8_t[frame.empty() ? 1 : frame.size()]);
  if (!frame.empty()) std::memcpy(input.get(), frame.data(), frame.size());
  std::unique_ptr<Codestream> owned;
  out.openResult = OpenForTier2(input.get(), descriptor, &owned);
  if (out.openResult != DEC_OK) return out;
  Codestream* cs = owned.get();
  Tile* tile = FetchTile(cs, 0, 0);
  out.fetched = tile != nullptr;
  if (tile != nullptr) {
    for (int c = 0; decodeAll && c < tile->componentCount; ++c) {
      TileComponent* component = ScopeComponent(tile, c);
      if (component == nullptr) continue;
      for (int r = 0; r <= component->levels; ++r) {
        Resolution* resolution = &component->resolutions[r];
        for (int b = resolution->firstBand; b <= resolution->lastBand; ++b) {
          Band* band = ResolutionBand(resolution, b);
          const IndexRange& w = band->windowBlocks;
          for (int y = w.firstY; y < w.firstY + w.countY; ++y) {
            for (int x = w.firstX; x < w.firstX + w.countX; ++x) {
              CodeBlockJob* job = nullptr;
              if (const int32_t status = HandOverCodeBlock(band, y, x, &job); status != DEC_OK) {
                if (out.firstFailure == DEC_OK) out.firstFailure = status;
                continue;
              }
              int32_t bytes = 0;
              for (int p = 0; p < job->passCount; ++p) bytes += job->passLengths[p];
              // A block whose precinct no packet reached has no record.
              const CodeBlock* block = job->block;
              out.records[{c, r, b, y, x}] = {job->passCount, bytes, job->missingPlanes,
                                              block != nullptr ? block->passes : uint8_t{0},
                                              block != nullptr ? block->dataLength : uint16_t{0}};
              ++out.blocks;
              CodeBlockDone(band, job);
            }
          }
        }
      }
    }
    out.packetsRead = tile->packetsRead;
    out.packetCount = tile->packetCount;
    ReleaseTile(cs, tile);
  }
  out.sourceAtEnd = cs->source->cursor == cs->source->end && cs->source->overrun == 0;
  out.endOfData = cs->source->endOfData != 0;
  out.chunksInUse = cs->chunkPool->inUse;
  out.peakChunks = cs->chunkPool->peak;
  out.precinctsInUse = cs->precinctAllocator->inUse;
  return out;
}

}  // namespace txw2::test
