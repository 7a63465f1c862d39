// SPDX-License-Identifier: BSD-2-Clause
#include "bench/harness/replay_jobs.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/codestream/band_handover.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"
#include "tools/mux/frame_mux.h"

namespace txw2::bench {
namespace {

// A copy of the job's tier-1 input in buffers of its own: its pass lengths in
// the job's own array, its coded bytes in a buffer of exactly those bytes and
// the decoder's slack, so that a read beyond the slack faults under ASan.
std::unique_ptr<ReplayJob> CopyJob(const CodeBlockJob& from) {
  auto replay = std::make_unique<ReplayJob>();
  CodeBlockJob* to = &replay->job;
  // Takes over the block's description from the source job. The lines below then give the copy its
  // own pass lengths and coded bytes, so it stays usable after the tile is released.
  BorrowJobInput(from, to);
  ReserveJobData(to, 0, from.passCount);
  std::memcpy(to->passLengths, from.passLengths, sizeof(int32_t) * static_cast<size_t>(from.passCount));
  int32_t bytes = 0;
  // The pass lengths add up to the coded size: lengths 5, 0 and 3 mean 8 bytes to copy.
  for (int32_t i = 0; i < from.passCount; ++i) bytes += from.passLengths[i];
  replay->data.reset(new uint8_t[static_cast<size_t>(bytes + kMqSegmentSlack)]);
  to->data = replay->data.get();
  // The capacity includes the slack, although only the coded bytes are copied.
  to->dataCapacity = bytes + kMqSegmentSlack;
  std::memcpy(to->data, from.data, static_cast<size_t>(bytes));
  return replay;
}

void CollectTile(Tile* tile, ReplayJobs* jobs) {
  for (int32_t c = 0; c < tile->componentCount; ++c) {
    TileComponent& component = tile->components[c];
    // Both this bound and lastBand are inclusive: decodedLevels of 5 visits resolutions 0 to 5.
    for (int32_t r = 0; r <= component.decodedLevels; ++r) {
      Resolution& resolution = component.resolutions[r];
      for (int32_t b = resolution.firstBand; b <= resolution.lastBand; ++b) {
        Band* band = ResolutionBand(&resolution, b);
        const IndexRange& blocks = band->windowBlocks;
        // Block indices start at the window's first block, not at zero, and an empty window adds
        // nothing.
        for (int32_t y = blocks.firstY; y < blocks.firstY + blocks.countY; ++y) {
          for (int32_t x = blocks.firstX; x < blocks.firstX + blocks.countX; ++x) {
            CodeBlockJob* job = nullptr;
            // The job is looked at only after a successful hand-over, and blocks without coding
            // passes are left out because they give the decoder nothing to do. Jobs keep the order
            // component, resolution, band, row, column.
            if (HandOverCodeBlock(band, y, x, &job) == DEC_OK && job->passCount > 0) jobs->push_back(CopyJob(*job));
          }
        }
      }
    }
  }
}

}  // namespace

bool CollectCodeBlockJobs(const uint8_t* frame, const FrameDescriptor& descriptor, ReplayJobs* jobs,
                          std::string* error) {
  StorePtr store(createStore());
  if (SetupSiz(store.get(), descriptor) != DEC_OK) {
    *error = "the descriptor is refused";
    return false;
  }
  // Taken before store is moved into OpenCodestream, because finaliseAll needs the parameters
  // afterwards.
  ParamGroup* parameters = store.get();
  std::unique_ptr<Codestream> owned;
  bool opened = false;
  if (OpenCodestream(&owned, std::move(store), frame, descriptor.inputLength) == DEC_OK) {
    Codestream* cs = owned.get();
    finaliseAll(parameters);
    opened = true;
    // The scope covers the whole image area with no layer limit. It is set before the first tile
    // is fetched, since CollectTile walks only the blocks inside the decoding window.
    SetDecodingScope(cs, 0, cs->csiz, 0, kNoLayerLimit, Rect{cs->yOsiz, cs->xOsiz, cs->height, cs->width});
    for (int32_t ty = 0; ty < cs->numTilesY; ++ty) {
      for (int32_t tx = 0; tx < cs->numTilesX; ++tx) {
        // A tile that cannot be fetched is skipped without an error, so true means that the frame
        // opened, not that every tile added jobs.
        if (Tile* tile = FetchTile(cs, ty, tx)) {
          CollectTile(tile, jobs);
          // The tile can go at this point because CollectTile has already copied its jobs.
          ReleaseTile(cs, tile);
        }
      }
    }
  }
  if (!opened) *error = "the frame does not open";
  return opened;
}

bool CollectCodestreamJobs(const std::string& path, ReplayJobs* jobs, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    *error = "unreadable";
    return false;
  }
  mux::MuxOutput muxed;
  if (!mux::MuxCodestream(bytes.data(), bytes.size(), 0, &muxed, error)) return false;
  // CollectCodeBlockJobs passes this length to OpenCodestream as the size of the frame, so it must
  // be set first.
  muxed.descriptor.inputLength = static_cast<uint32_t>(muxed.frame.size());
  return CollectCodeBlockJobs(muxed.frame.data(), muxed.descriptor, jobs, error);
}

}  // namespace txw2::bench
