// SPDX-License-Identifier: BSD-2-Clause
// The transform under several threads: independent objects decoding at once,
// and one object whose methods are called from several threads (the transform
// lock serialises them). Meant for ThreadSanitizer builds (label "tsan").
#include <atomic>
#include <thread>

#include "tests/transform/host_fixture.h"

namespace txw2::test {
namespace {

constexpr DWORD kFrameBytes = 923520;

std::vector<uint8_t> Frame(uint8_t seed) {
  std::vector<uint8_t> bytes(256, seed);
  bytes[0] = 0xFF;
  bytes[1] = 0x90;
  return bytes;
}

TEST(Threads, SeveralObjectsDecodeAtOnce) {
  ASSERT_TRUE(CreateTransform());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      auto transform = NegotiatedTransform();
      if (!transform) {
        ++failures;
        return;
      }
      for (int frame = 0; frame < 4; ++frame) {
        auto output = MakeOutputSample(kFrameBytes);
        LONGLONG time = t * 100 + frame;
        if (transform->ProcessInput(0, MakeSample(Frame(static_cast<uint8_t>(time)), {10}, time).Get(), 0) != S_OK ||
            Decode(transform.Get(), output.Get()) != S_OK) {
          ++failures;
          continue;
        }
        LONGLONG delivered = -1;
        output->GetSampleTime(&delivered);
        if (delivered != time) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, OneObjectCalledFromSeveralThreads) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  std::atomic<int> decoded{0}, unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Each thread offers samples and asks for frames; the one held sample
        // goes to exactly one caller.
        HRESULT in = transform->ProcessInput(0, MakeSample(Frame(static_cast<uint8_t>(t)), {}, t).Get(), 0);
        if (in != S_OK && in != MF_E_NOTACCEPTING) ++unexpected;
        auto output = MakeOutputSample(kFrameBytes);
        HRESULT out = Decode(transform.Get(), output.Get());
        if (out == S_OK) {
          ++decoded;
        } else if (out != MF_E_TRANSFORM_NEED_MORE_INPUT) {
          ++unexpected;
        }
        MFT_OUTPUT_STREAM_INFO info{};
        if (transform->GetOutputStreamInfo(0, &info) != S_OK || info.cbSize != kFrameBytes) ++unexpected;
        DWORD flags = 0;
        transform->GetOutputStatus(&flags);
        if (i % 5 == 4) transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GT(decoded.load(), 0);
}

}  // namespace
}  // namespace txw2::test
