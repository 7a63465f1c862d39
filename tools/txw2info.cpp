// Prints the codec version and what the frame decoder library offers.
#include <cstdio>

#include "codec/frontend/decode_frame.h"

int main() {
  std::printf("txw2 frame decoder %s\n", txw2::CodecVersion());
  std::printf("  DecodeFrame(input, output, descriptor): one TXW2 frame into RGB24 or grey\n");
  std::printf("  descriptor: %zu bytes (bits per pixel, sampling, quantisation selector, size, stride)\n",
              sizeof(txw2::FrameDescriptor));
  return 0;
}
