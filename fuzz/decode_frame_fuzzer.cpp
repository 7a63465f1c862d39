// Fuzz target: the frame decode with a descriptor chosen by the input's first
// bytes (fuzz_input.h). Any result code is a clean outcome; the sanitizers and
// libFuzzer's timeout and memory limits catch the rest.
#include <cstdint>
#include <cstdlib>

#include "codec/common/result_codes.h"
#include "fuzz/exact_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  txw2::fuzz::FuzzFrame in;
  if (!txw2::fuzz::ParseFuzzInput(data, size, &in)) return 0;
  const int32_t result = txw2::fuzz::DecodeExactly(in);
  switch (result) {
    case txw2::DEC_OK:
    case txw2::DEC_ERR_SAMPLING:
    case txw2::DEC_ERR_DATA:
    case txw2::DEC_ERR_PARAM:
    case txw2::DEC_ERR_MARKER:
      return 0;
    default:
      std::abort();  // no other value is a frame result
  }
}
