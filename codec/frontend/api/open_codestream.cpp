// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/open_codestream.h"

#include <memory>
#include <utility>

#include "codec/common/result_codes.h"
#include "codec/params/segment_translation.h"

namespace txw2 {

int32_t OpenCodestream(std::unique_ptr<Codestream>* out, StorePtr store, const uint8_t* input, uint32_t inputLength) {
  *out = std::make_unique<Codestream>();
  Codestream* cs = out->get();
  cs->source = std::make_unique<ByteSource>();
  InitByteSource(cs->source.get(), input, inputLength);
  cs->reader = std::make_unique<MarkerReader>();
  cs->reader->source = cs->source.get();
  cs->reader->codestream = cs;
  cs->parameters = std::move(store);

  // A frame begins with the SOT of its first tile-part, which carries no
  // parameters; a frame that begins with a parameter segment is refused.
  MarkerReader* reader = cs->reader.get();
  if (ReadMarker(reader, false)) {
    bool hasBody = reader->marker != kMarkerSoc && reader->marker != kMarkerSod && reader->marker != kMarkerEph;
    if (translateSegment(cs->parameters.get(), reader->marker, hasBody ? reader->segmentLength : 0,
                         reader->segment.get(), -1, 0)) {
      return DEC_ERR_MARKER;
    }
  }
  int32_t result = BuildFromParameters(cs);
  if (result != DEC_OK) return result;
  cs->open = true;
  return DEC_OK;
}

}  // namespace txw2
