#include "codec/frontend/decode_frame.h"

#include "codec/frontend/siz_setup.h"
#include "codec/params/param_store.h"

namespace txw2 {

int32_t DecodeFrame(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor) {
  if (input == nullptr || output == nullptr || descriptor == nullptr) return DEC_ERR_PARAM;

  // 1-2: the parameter store with the picture geometry of the descriptor.
  ParamGroup* store = createStore();
  int32_t result = SetupSiz(store, *descriptor);

  // The codestream is not read yet: every frame with a valid geometry is
  // refused as a parameter failure until the later steps are in place.
  if (result == DEC_OK) result = DEC_ERR_PARAM;

  // No codestream owns the store yet, so the decode frees it itself.
  destroyGroup(store);
  return result;
}

const char* CodecVersion() { return TXW2_VERSION; }

}  // namespace txw2
