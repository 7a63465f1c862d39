// SPDX-License-Identifier: BSD-2-Clause
// The transform's attribute store and its codec property of the decode
// thread count: one stored value, set through ICodecAPI or the store, with
// the values a host may use and the ones it is refused.
#include <dirent.h>
#include <sched.h>

#include <thread>

#include "support/thread_pool.h"
#include "tests/transform/host_fixture.h"

namespace txw2::test {
namespace {

ComRef<ICodecAPI> CodecApiOf(IMFTransform* transform) {
  ComRef<ICodecAPI> api;
  EXPECT_EQ(transform->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(api.Receive())), S_OK);
  return api;
}

VARIANT Count(VARTYPE type, int32_t count) {
  VARIANT value{};
  value.vt = type;
  value.lVal = count;
  return value;
}

// The threads of this process, as the kernel lists them.
int ThreadsOfProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

TEST(CodecApi, AttributeStoreIsTheTransformsOwn) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->GetAttributes(nullptr), E_POINTER);
  ComRef<IMFAttributes> first, second;
  ASSERT_EQ(transform->GetAttributes(first.Receive()), S_OK);
  ASSERT_EQ(transform->GetAttributes(second.Receive()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  UINT32 count = 99;
  EXPECT_EQ(first->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u) << "no settings are stored for this user";
}

TEST(CodecApi, ThreadCountThroughTheInterfaceAndTheStore) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  ComRef<ICodecAPI> api = CodecApiOf(transform.Get());
  ASSERT_TRUE(api);
  const GUID other = MFVideoFormat_TXW2;
  EXPECT_EQ(api->IsSupported(&kDecNumWorkerThreads), S_OK);
  EXPECT_EQ(api->IsModifiable(&kDecNumWorkerThreads), S_OK);
  EXPECT_EQ(api->IsSupported(&other), E_NOTIMPL);
  VARIANT value{};
  EXPECT_EQ(api->GetValue(&other, &value), E_NOTIMPL);
  ASSERT_EQ(api->GetDefaultValue(&kDecNumWorkerThreads, &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 1u);
  ASSERT_EQ(api->GetValue(&kDecNumWorkerThreads, &value), S_OK);
  EXPECT_EQ(value.ulVal, 1u) << "no value is the one-thread decode";

  // Accepted: -1 (one per processor) and N >= 1, as signed or unsigned integers.
  const struct {
    VARTYPE type;
    int32_t count;
    HRESULT expected;
  } cases[] = {{VT_UI4, 4, S_OK},
               {VT_I4, -1, S_OK},
               {VT_INT, MaxThreadSetting(), S_OK},  // the ceiling itself (4 per processor the process may use)
               {VT_UINT, 1, S_OK},
               {VT_UI4, 0, E_INVALIDARG},
               {VT_I4, -2, E_INVALIDARG},
               {VT_EMPTY, 4, E_INVALIDARG},
               {VT_I4, 100000, E_INVALIDARG},
               {VT_I4, 0x7FFFFFFF, E_INVALIDARG},
               {VT_UI4, MaxThreadSetting() + 1, E_INVALIDARG},
               {VT_UI4, 257, E_INVALIDARG}};
  ComRef<IMFAttributes> store;
  ASSERT_EQ(transform->GetAttributes(store.Receive()), S_OK);
  UINT32 stored = 0;
  for (const auto& c : cases) {
    VARIANT set = Count(c.type, c.count);
    EXPECT_EQ(api->SetValue(&kDecNumWorkerThreads, &set), c.expected) << c.count;
    if (c.expected != S_OK) continue;
    ASSERT_EQ(api->GetValue(&kDecNumWorkerThreads, &value), S_OK);
    EXPECT_EQ(static_cast<int32_t>(value.ulVal), c.count);
    ASSERT_EQ(store->GetUINT32(kDecNumWorkerThreads, &stored), S_OK);
    EXPECT_EQ(static_cast<int32_t>(stored), c.count);
  }
  // A refused value leaves the last good one; the store is the same value.
  ASSERT_EQ(store->SetUINT32(kDecNumWorkerThreads, 6), S_OK);
  ASSERT_EQ(api->GetValue(&kDecNumWorkerThreads, &value), S_OK);
  EXPECT_EQ(value.ulVal, 6u);
  EXPECT_EQ(api->SetAllDefaults(), S_OK);
  EXPECT_EQ(store->GetUINT32(kDecNumWorkerThreads, &stored), MF_E_ATTRIBUTENOTFOUND);
  EXPECT_EQ(api->SetValue(nullptr, &value), E_POINTER);
  EXPECT_EQ(api->SetValue(&kDecNumWorkerThreads, nullptr), E_POINTER);
}

// The ceiling is four threads per processor the process may run on: on one
// processor (the affinity mask, whatever the machine has) 4 is taken, 5 not.
TEST(CodecApi, ThreadCeilingFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  auto transform = CreateTransform();
  ComRef<ICodecAPI> api = CodecApiOf(transform.Get());
  VARIANT four = Count(VT_I4, 4), five = Count(VT_I4, 5);
  const HRESULT atFour = api->SetValue(&kDecNumWorkerThreads, &four);
  const HRESULT atFive = api->SetValue(&kDecNumWorkerThreads, &five);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(atFour, S_OK);
  EXPECT_EQ(atFive, E_INVALIDARG);
  VARIANT value{};
  ASSERT_EQ(api->GetValue(&kDecNumWorkerThreads, &value), S_OK);
  EXPECT_EQ(value.ulVal, 4u) << "the refused count leaves the one before";
}

// A count beyond the ceiling written into the store itself is refused when a
// frame is decoded: the count before it stays (its pool, no new threads), and
// no frame tries to start the threads it asks for.
TEST(CodecApi, StoredCountBeyondTheCeilingKeepsTheCountBefore) {
  constexpr DWORD kFrameBytes = 923520;
  std::vector<uint8_t> frame(4096, 0x5A);
  frame[0] = 0xFF;
  frame[1] = 0x90;
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  ComRef<ICodecAPI> api = CodecApiOf(transform.Get());
  ComRef<IMFAttributes> store;
  ASSERT_EQ(transform->GetAttributes(store.Receive()), S_OK);
  auto decode = [&](LONGLONG time) {
    auto output = MakeOutputSample(kFrameBytes);
    ASSERT_EQ(transform->ProcessInput(0, MakeSample(frame, {}, time).Get(), 0), S_OK);
    ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);
  };
  // ThreadSanitizer starts a helper thread with the process's first thread:
  // one thread started and joined has it there before the count.
  std::thread([] {}).join();
  const int before = ThreadsOfProcess();
  ASSERT_GT(before, 0);
  for (UINT32 refused : {100000u, 0x7FFFFFFFu}) {
    ASSERT_EQ(store->SetUINT32(kDecNumWorkerThreads, refused), S_OK);
    decode(0);
    EXPECT_EQ(ThreadsOfProcess(), before) << refused << ": the default is the one-thread decode";
  }
  VARIANT three = Count(VT_I4, 3);
  ASSERT_EQ(api->SetValue(&kDecNumWorkerThreads, &three), S_OK);
  decode(1);
  EXPECT_EQ(ThreadsOfProcess(), before + 2);
  ASSERT_EQ(store->SetUINT32(kDecNumWorkerThreads, 100000), S_OK);
  for (LONGLONG time = 2; time < 5; ++time) decode(time);
  EXPECT_EQ(ThreadsOfProcess(), before + 2) << "the three-thread pool stays";
}

// A frame decoded with the thread setting gives what the one-thread transform
// gives; the pool is made on the first frame and kept for the next.
TEST(CodecApi, FramesDecodeAlikeAtEveryThreadSetting) {
  constexpr DWORD kFrameBytes = 923520;  // 641 x 480 RGB24, rows rounded to 4 bytes
  std::vector<uint8_t> frame(4096, 0x5A);
  frame[0] = 0xFF;
  frame[1] = 0x90;
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t setting : {1, 4, -1}) {
    auto transform = NegotiatedTransform();
    ASSERT_TRUE(transform);
    ComRef<ICodecAPI> api = CodecApiOf(transform.Get());
    VARIANT value = Count(VT_I4, setting);
    ASSERT_EQ(api->SetValue(&kDecNumWorkerThreads, &value), S_OK);
    for (int repeat = 0; repeat < 2; ++repeat) {
      auto output = MakeOutputSample(kFrameBytes);
      ASSERT_EQ(transform->ProcessInput(0, MakeSample(frame, {}, repeat).Get(), 0), S_OK);
      ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);
      pictures.push_back(BufferBytes(output.Get()));
    }
  }
  for (const auto& picture : pictures) EXPECT_TRUE(picture == pictures[0]);
}

}  // namespace
}  // namespace txw2::test
