// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/drivers.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "codec/blockdec/engine/block_scheduler.h"
#include "codec/blockdec/engine/component_engine.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_component.h"
#include "codec/common/line_pool.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/single_component_convert.h"

namespace txw2 {
namespace {

bool HasFactor(const TileComponent& component, int32_t factor) {
  return component.yRsiz == factor && component.xRsiz == factor;
}

// The resolution the scope's reduction leaves on top.
Resolution* DecodedResolution(TileComponent& component) {
  return component.resolutions == nullptr ? nullptr : HighestDecodedResolution(&component);
}

// What the converters write of component 0: the rows and columns of its
// decoded window, held to the codestream's image area, to the picture the
// view describes (its leading skipped rows and columns included) and to the
// pixels a row of the output stride holds, whichever way the rows run.
struct Extent {
  int32_t rows = 0;
  int32_t columns = 0;
};

// A bottom-up picture (negative stride) holds as many pixels a row as a top-down one.
int32_t StrideMagnitude(const OutputView& view) {
  return static_cast<int32_t>(std::min<int64_t>(Magnitude(view.stride), INT32_MAX));
}

int64_t Held(int64_t skipped, int32_t size) { return skipped + std::max(size, 0); }

Extent PictureExtent(const Tile* tile, const Rect& window, const OutputView& view) {
  Extent extent{std::max(window.height, 0), std::max(window.width, 0)};
  if (const Codestream* codestream = tile->codestream; codestream != nullptr) {
    extent.rows = std::min(extent.rows, std::max(codestream->height, 0));
    extent.columns = std::min(extent.columns, std::max(codestream->width, 0));
  }
  extent.rows = static_cast<int32_t>(std::min<int64_t>(extent.rows, Held(view.skipRows, view.rows)));
  extent.columns = static_cast<int32_t>(std::min<int64_t>(
      extent.columns,
      Held(view.skipColumns, std::min(view.columns, PixelsInStride(StrideMagnitude(view), view.bitsPerPixel)))));
  return extent;
}

// The lines of component c as the converters take them.
ComponentLines LinesOf(ComponentEngine* engine, const TileComponent& component, const Resolution& resolution,
                       bool rescale) {
  ComponentLines lines;
  lines.engine = engine;
  lines.lineWidth = resolution.window.width;
  lines.bitDepth = component.bitDepth;
  lines.rescale = rescale && component.reversible != 0;
  return lines;
}

}  // namespace

int32_t SamplingCodeOf(const TileComponent components[3]) {
  if (!HasFactor(components[0], 1)) return 0;
  for (const auto& [factor, code] :
       {std::pair{1, kSampling444}, std::pair{2, kSampling422Both}, std::pair{4, kSampling411Both}}) {
    if (HasFactor(components[1], factor) && HasFactor(components[2], factor)) return code;
  }
  return 0;
}

int32_t DecodeThreeComponents(Tile* tile, const OutputView& view, TaskRunner* runner) {
  if (tile == nullptr || tile->components == nullptr || tile->componentCount < 3) {
    return DEC_ERR_SAMPLING;
  }
  TileComponent* components = tile->components.get();
  const int32_t code = SamplingCodeOf(components);
  if (code == 0) return DEC_ERR_SAMPLING;
  Resolution* resolutions[3] = {DecodedResolution(components[0]), DecodedResolution(components[1]),
                                DecodedResolution(components[2])};
  if (resolutions[0] == nullptr || resolutions[1] == nullptr || resolutions[2] == nullptr) {
    return DEC_ERR_SAMPLING;
  }

  // The reversible colour transform (ISO/IEC 15444-1 G.2) is inverted on the
  // plain integers; every other tile goes through the irreversible equation,
  // reversible components brought to its scale first.
  const bool reversibleColour = tile->colourTransform != 0 && code == kSampling444 && components[0].reversible &&
                                components[1].reversible && components[2].reversible;
  const int32_t extraLuma = code == kSampling422Both ? 1 : (code == kSampling411Both ? 3 : 0);

  // RGB output has 8 bits a channel: lines of 16-bit samples throughout.
  constexpr bool kSixteenBitLines = true;
  LinePool pool;
  LineRecord records[6];
  for (int32_t c = 0; c < 3; ++c) ReserveLine(pool, records[c], resolutions[c]->window.width, kSixteenBitLines);
  for (int32_t i = 0; i < extraLuma; ++i) {
    ReserveLine(pool, records[3 + i], resolutions[0]->window.width, kSixteenBitLines);
  }
  ComponentEngine engines[3];  // freed however the call ends (an allocation failure deep in a pull included)
  // Goes (and so waits for its workers) before the engines and the pool.
  std::unique_ptr<BlockScheduler> scheduler = CreateBlockScheduler(runner);
  for (int32_t c = 0; c < 3; ++c) {
    CreateEngine(&engines[c], resolutions[c], &pool, kSixteenBitLines, 1.0f, view.arithmetic, scheduler.get());
  }
  if (!FinalisePool(pool)) return DEC_ERR_MEMORY;
  for (int32_t i = 0; i < 3 + extraLuma; ++i) BindLine(pool, records[i]);

  // Luma records show only the columns of the picture; the engine still fills them whole.
  const Extent extent = PictureExtent(tile, resolutions[0]->window, view);
  records[0].width = extent.columns;
  for (int32_t i = 0; i < extraLuma; ++i) records[3 + i].width = extent.columns;

  // Leading rows or columns to drop (subsampled chroma only): the converters
  // write through four staging rows.
  OutputView placed = view;
  std::vector<uint8_t> staging;
  if (code != kSampling444 && (view.skipRows > 0 || view.skipColumns > 0)) {
    placed.stagingStride = static_cast<int32_t>(RgbStride(extent.columns));
    staging.assign(4 * static_cast<size_t>(placed.stagingStride), 0);
    placed.staging = staging.data();
  } else {
    placed.staging = nullptr;
    placed.skipRows = 0;
    placed.skipColumns = 0;
  }

  ComponentLines lines[3];
  for (int32_t c = 0; c < 3; ++c) lines[c] = LinesOf(&engines[c], components[c], *resolutions[c], !reversibleColour);
  LineSource* const sources[3] = {&lines[0], &lines[1], &lines[2]};
  if (reversibleColour) {
    ConvertReversibleColour(placed, sources, records, extent.rows, components[0].bitDepth);
  } else if (code == kSampling444) {
    ConvertFullChroma(placed, sources, records, extent.rows);
  } else if (code == kSampling422Both) {
    ConvertHalfChroma(placed, sources, records, extent.rows);
  } else {
    ConvertQuarterChroma(placed, sources, records, extent.rows);
  }
  return DEC_OK;
}

int32_t DecodeOneComponent(Tile* tile, const OutputView& view, TaskRunner* runner) {
  if (tile == nullptr || tile->components == nullptr || tile->componentCount < 1) return DEC_OK;
  TileComponent& component = tile->components[0];
  Resolution* resolution = DecodedResolution(component);
  if (resolution == nullptr) return DEC_OK;
  // Outputs of 8 bits or fewer a sample (up to 8 bits a pixel, or 8 bits a
  // channel from 24 on) take lines of 16-bit samples; 16-bit grey 32-bit ones.
  const bool sixteenBitLines = view.bitsPerPixel <= 8 || view.bitsPerPixel >= 24;

  LinePool pool;
  LineRecord record;
  ReserveLine(pool, record, resolution->window.width, sixteenBitLines);
  ComponentEngine engine;  // freed however the call ends (an allocation failure deep in a pull included)
  // Goes (and so waits for its workers) before the engine and the pool.
  std::unique_ptr<BlockScheduler> scheduler = CreateBlockScheduler(runner);
  CreateEngine(&engine, resolution, &pool, sixteenBitLines, 1.0f, view.arithmetic, scheduler.get());
  if (!FinalisePool(pool)) return DEC_ERR_MEMORY;
  BindLine(pool, record);

  // One component is never subsampled against itself: nothing leads the picture.
  OutputView placed = view;
  placed.skipRows = 0;
  placed.skipColumns = 0;
  placed.staging = nullptr;
  const Extent extent = PictureExtent(tile, resolution->window, placed);
  record.width = extent.columns;
  ComponentLines lines = LinesOf(&engine, component, *resolution, true);
  ConvertSingleComponent(placed, lines, &record, extent.rows);
  return DEC_OK;
}

}  // namespace txw2
