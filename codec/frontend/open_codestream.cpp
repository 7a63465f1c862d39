/*
 * Gives every caller a null codestream and DEC_ERR_PARAM, so the store stays with whoever passed
 * it.
 */
#include "codec/frontend/open_codestream.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

int32_t OpenCodestream(Codestream** out, ParamGroup* store, const uint8_t* input,
                       uint32_t inputLength) {
  (void)store;
  (void)input;
  (void)inputLength;
  *out = nullptr;
  return DEC_ERR_PARAM;
}

}  // namespace txw2
