// SPDX-License-Identifier: BSD-2-Clause
// The reference picture through the transform: with TXW2_ReferenceArithmetic
// in its attribute store (set by the host, or loaded from the settings blob)
// a frame decodes as DecodeFrame does at SIMD level 0; without it, or with 0,
// at the processor's level. The frame is a 9/7 conformance codestream whose
// two arithmetics give different pictures.
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "platform/registry.h"
#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"
#include "tests/transform/host_fixture.h"
#include "transform/guids.h"
#include "transform/registration.h"

namespace txw2::test {
namespace {

class ReferencePicture : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = ConformanceDir() + "/p0_04.j2k";
    if (ReadFile(path).empty()) GTEST_SKIP() << "conformance codestream missing: " << path;
    TXW2_ASSERT_MUX_BUILT();
    std::string error;
    ASSERT_TRUE(MuxCodestream(path, ScratchDir("reference_picture"), 0, &muxed_, &error)) << error;
    FrameDescriptor d = muxed_.descriptor;
    d.simdLevel = 0;
    reference_ = DecodeOnce(muxed_.frame, d, 0).output;
    d.simdLevel = QuerySimdLevel();
    processor_ = DecodeOnce(muxed_.frame, d, 0).output;
  }

  // The frame through a transform negotiated for it; `prepare` may set the
  // store up before the decode.
  template <typename Prepare>
  std::vector<uint8_t> ThroughTransform(Prepare&& prepare) {
    const FrameDescriptor& d = muxed_.descriptor;
    InputTypeFields fields;
    fields.width = d.width;
    fields.height = d.height;
    fields.trailing = DescriptorBlock(d.bitsPerPixel, d.samplingCode, d.width, d.height, d.quantSelector);
    auto transform = NegotiatedTransform(fields);
    if (!transform) return {};
    ComRef<IMFAttributes> store;
    EXPECT_EQ(transform->GetAttributes(store.Receive()), S_OK);
    prepare(store.Get());
    EXPECT_EQ(transform->ProcessInput(0, MakeSample(muxed_.frame).Get(), 0), S_OK);
    const DWORD bytes = static_cast<DWORD>(reference_.size());
    auto output = MakeOutputSample(bytes);
    EXPECT_EQ(Decode(transform.Get(), output.Get()), S_OK);
    return BufferBytes(output.Get());
  }

  MuxedFrame muxed_;
  std::vector<uint8_t> reference_;  // DecodeFrame at SIMD level 0
  std::vector<uint8_t> processor_;  // DecodeFrame at the processor's level
};

TEST_F(ReferencePicture, HostSetsTheAttribute) {
  if (QuerySimdLevel() != 0) {
    ASSERT_NE(reference_, processor_) << "the frame must tell the arithmetics apart";
  }
  const struct {
    bool set;
    UINT32 value;
    bool reference;
  } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 0xFFFFFFFF, true}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> picture = ThroughTransform([&](IMFAttributes* store) {
      if (c.set) {
        EXPECT_EQ(store->SetUINT32(TXW2_ReferenceArithmetic, c.value), S_OK);
      }
    });
    EXPECT_TRUE(picture == (c.reference ? reference_ : processor_)) << "set " << c.set << " value " << c.value;
  }
}

TEST_F(ReferencePicture, SettingsBlobSetsTheAttribute) {
  ComRef<IMFAttributes> settings;
  ASSERT_EQ(MFCreateAttributes(settings.Receive(), 1), S_OK);
  ASSERT_EQ(settings->SetUINT32(TXW2_ReferenceArithmetic, 1), S_OK);
  UINT32 size = 0;
  ASSERT_EQ(MFGetAttributesAsBlobSize(settings.Get(), &size), S_OK);
  std::vector<BYTE> blob(size);
  ASSERT_EQ(MFGetAttributesAsBlob(settings.Get(), blob.data(), size), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, kSettingsValue, 0, REG_BINARY, blob.data(), size), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::vector<uint8_t> picture = ThroughTransform([](IMFAttributes* store) {
    UINT32 value = 0;
    EXPECT_EQ(store->GetUINT32(TXW2_ReferenceArithmetic, &value), S_OK);
    EXPECT_EQ(value, 1u);
  });
  RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  EXPECT_TRUE(picture == reference_);
}

}  // namespace
}  // namespace txw2::test
