#include "codec/frontend/decode_frame.h"

#include <bit>
#include <new>

#include "codec/blockdec/mq_decoder.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_walk.h"
#include "codec/frontend/decode_options.h"
#include "codec/frontend/drivers.h"
#include "codec/frontend/open_codestream.h"
#include "codec/frontend/output_view.h"
#include "codec/frontend/siz_setup.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2 {
namespace {

// The LL band's relative step for a quantisation selector: the decimal
// constants 0.000488, 0.000976 and 0.001952 rounded to single precision.
// Other selectors leave the step to the finalisation.
bool SelectorStep(int32_t selector, float* step) {
  switch (selector) {
    case 1: *step = std::bit_cast<float>(0x39FFDA40u); return true;
    case 2:
    case 3: *step = std::bit_cast<float>(0x3A7FDA40u); return true;
    case 4:
    case 5: *step = std::bit_cast<float>(0x3AFFDA40u); return true;
    default: return false;
  }
}

// Derived quantisation with the stream's base step, then the defaults and
// derived values of the whole store.
void OverrideQuantisation(ParamGroup* store, int32_t selector) {
  ParamGroup* qcd = findClass(store, "QCD");
  if (qcd != nullptr) {
    setBool(qcd, ParamKey::Sqcd_D, 0, 0, true);
    float step = 0;
    if (SelectorStep(selector, &step)) setFloat(qcd, ParamKey::Sqcd_S, 0, 0, step);
  }
  finaliseAll(store);  // only the SIZ finalisation can fail, and it has passed
}

// First component 0, up to three components, every resolution, every layer,
// the whole image.
void SetWholeFrameScope(Codestream* cs) {
  int32_t count = cs->csiz < 3 ? cs->csiz : 3;
  SetDecodingScope(cs, 0, count, 0, kNoLayerLimit,
                   Rect{cs->yOsiz, cs->xOsiz, cs->height, cs->width});
}

int32_t DecodeTile(Codestream* cs, uint8_t* output, const FrameDescriptor& descriptor, TaskRunner* runner,
                   Tile** tile) {
  *tile = FetchTile(cs, 0, 0);
  if (*tile == nullptr) return DEC_ERR_PARAM;
  OutputView view{output, descriptor.stride, descriptor.bitsPerPixel, descriptor.simdLevel};
  if (descriptor.bitsPerPixel == 24) return DecodeThreeComponents(*tile, view, runner);
  // The one-component driver reports nothing of the data; only a pool that
  // cannot be had ends the frame with a code.
  return DecodeOneComponent(*tile, view, runner) == DEC_ERR_MEMORY ? DEC_ERR_MEMORY : DEC_OK;
}

// Everything one frame decode creates, freed however the decode ends: the
// store until a codestream holds it, then the codestream (which frees the
// store, the byte source, the reader and the pools) and the fetched tile.
struct FrameObjects {
  ParamGroup* store = nullptr;
  Codestream* codestream = nullptr;
  Tile* tile = nullptr;

  FrameObjects() = default;
  FrameObjects(const FrameObjects&) = delete;
  FrameObjects& operator=(const FrameObjects&) = delete;
  ~FrameObjects() {
    if (tile != nullptr) ReleaseTile(codestream, tile);
    if (store != nullptr && (codestream == nullptr || codestream->parameters != store)) {
      destroyGroup(store);
    }
    CloseCodestream(codestream);
  }
};

int32_t DecodeWithObjects(FrameObjects& frame, const uint8_t* input, uint8_t* output,
                          const FrameDescriptor& descriptor, TaskRunner* runner) {
  // The parameter store with the picture geometry of the descriptor.
  frame.store = createStore();
  int32_t result = SetupSiz(frame.store, descriptor);
  if (result != DEC_OK) return result;

  // The codestream over the frame's bytes; from here it owns the store.
  result = OpenCodestream(&frame.codestream, frame.store, input, descriptor.inputLength);
  if (result != DEC_OK) return result;
  OverrideQuantisation(frame.store, descriptor.quantSelector);
  SetWholeFrameScope(frame.codestream);
  BuildStateTable();
  return DecodeTile(frame.codestream, output, descriptor, runner, &frame.tile);
}

}  // namespace

int32_t DecodeFrame(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor) {
  return DecodeFrameWith(input, output, descriptor, DecodeOptions{});
}

int32_t DecodeFrameWith(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor,
                        const DecodeOptions& options) {
  if (input == nullptr || output == nullptr || descriptor == nullptr) return DEC_ERR_PARAM;
  // The one place where a failed allocation is caught: the frame's objects
  // are freed on the way out, and the caller gets a result code.
  try {
    FrameObjects frame;
    return DecodeWithObjects(frame, input, output, *descriptor, options.taskRunner);
  } catch (const std::bad_alloc&) {
    return DEC_ERR_MEMORY;
  }
}

const char* CodecVersion() { return TXW2_VERSION; }

}  // namespace txw2
