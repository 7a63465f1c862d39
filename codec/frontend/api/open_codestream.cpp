#include "codec/frontend/api/open_codestream.h"

#include "codec/codestream/codestream.h"
#include "codec/common/result_codes.h"
#include "codec/params/segment_translation.h"

namespace txw2 {

int32_t OpenCodestream(Codestream** out, ParamGroup* store, const uint8_t* input,
                       uint32_t inputLength) {
  *out = nullptr;
  Codestream* cs = new Codestream();
  *out = cs;
  cs->source = new ByteSource();
  InitByteSource(cs->source, input, inputLength);
  cs->reader = new MarkerReader();
  cs->reader->source = cs->source;
  cs->reader->codestream = cs;
  cs->parameters = store;

  // A frame begins with the SOT of its first tile-part, which carries no
  // parameters; a frame that begins with a parameter segment is refused.
  MarkerReader* reader = cs->reader;
  if (ReadMarker(reader, false)) {
    bool hasBody = reader->marker != kMarkerSoc && reader->marker != kMarkerSod &&
                   reader->marker != kMarkerEph;
    if (translateSegment(store, reader->marker, hasBody ? reader->segmentLength : 0,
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
