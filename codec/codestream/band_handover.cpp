#include "codec/codestream/band_handover.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

CodeBlockJob* HandOverCodeBlock(Band*, int32_t, int32_t, int32_t* status, int32_t*) {
  *status = DEC_ERR_PARAM;
  return nullptr;
}
void CodeBlockDone(Band*, CodeBlockJob*) {}

}  // namespace txw2
