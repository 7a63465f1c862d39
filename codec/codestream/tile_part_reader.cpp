#include "codec/codestream/codestream.h"
#include "codec/frontend/result_codes.h"

namespace txw2 {

bool ReadTilePart(Codestream* codestream, Tile* tile, int32_t* result) {
  (void)codestream;
  (void)tile;
  *result = DEC_ERR_PARAM;
  return false;
}

}  // namespace txw2
