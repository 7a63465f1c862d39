#include "codec/codestream/packet_reader.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

bool ReadPacket(Codestream*, Tile*, Precinct*, int32_t* result) {
  *result = DEC_ERR_DATA;
  return false;
}

}  // namespace txw2
