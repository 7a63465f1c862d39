// SPDX-License-Identifier: BSD-2-Clause
// A user's C++ program: decodes one raw frame with its descriptor block
// through txw2/txw2.hpp on a thread pool of its own and writes the picture's
// bytes as they are.
// Usage: decode_cpp FRAME DESCRIPTOR OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <txw2/txw2.hpp>

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::vector<uint8_t> frame = ReadAll(argv[1]);
  const std::vector<uint8_t> block = ReadAll(argv[2]);
  if (frame.empty() || block.size() < 60) return 3;
  txw2::FrameDescriptor descriptor = txw2::FrameDescriptorFromBlock(block.data());
  descriptor.stride = static_cast<int32_t>(txw2::RgbStride(descriptor.width));
  descriptor.inputLength = static_cast<uint32_t>(frame.size());

  txw2::DecodeOptions options;
  txw2::ThreadPool pool(2);
  options.taskRunner = &pool;
  txw2::ScopedPicture picture;
  if (txw2::ScopedPictureOf(descriptor, options.scope, &picture) != txw2::DEC_OK) return 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height));
  const int32_t result = txw2::DecodeFrameWith(frame.data(), pixels.data(), &descriptor, options);

  // The same frame without options, on the calling thread, gives the same bytes.
  std::vector<uint8_t> again(pixels.size());
  const int32_t plain = txw2::DecodeFrame(frame.data(), again.data(), &descriptor);
  std::printf("txw2 %s, %d workers, %d x %d: %s, %s, %s\n", txw2::CodecVersion(), pool.WorkerCount(), picture.width,
              picture.height, txw2::ResultCodeName(result), txw2::ResultCodeName(plain),
              again == pixels ? "same bytes" : "different bytes");
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size() || std::fclose(out) != 0) {
    return 3;
  }
  return result == txw2::DEC_OK && plain == txw2::DEC_OK && again == pixels ? 0 : 1;
}
