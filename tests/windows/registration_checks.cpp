// SPDX-License-Identifier: BSD-2-Clause
// Registration through regsvr32 and the module's own entry points: the COM
// class keys, the transform as Media Foundation enumerates it, the type
// library; and their removal.
#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

std::wstring ClassKey() { return L"CLSID\\" + GuidText(kClsid); }

// The type library's key of this process's system kind.
std::wstring TypeLibPathKey() {
  return L"TypeLib\\" + GuidText(kLibId) + (sizeof(void*) == 8 ? L"\\1.0\\0\\win64" : L"\\1.0\\0\\win32");
}

// The transforms MFTEnumEx finds for {Video, TXW2} -> {Video, RGB24}, and
// whether ours is among them under its friendly name.
struct Enumerated {
  bool found = false;
  bool named = false;
};

// The registration as MFTGetInfo reports it: the name and one type each way.
bool RegisteredInfoMatches() {
  LPWSTR name = nullptr;
  MFT_REGISTER_TYPE_INFO* inputs = nullptr;
  MFT_REGISTER_TYPE_INFO* outputs = nullptr;
  UINT32 inputCount = 0, outputCount = 0;
  if (FAILED(MFTGetInfo(kClsid, &name, &inputs, &inputCount, &outputs, &outputCount, nullptr))) return false;
  bool matches = name != nullptr && std::wstring(name) == kFriendlyName && inputCount == 1 && outputCount == 1 &&
                 inputs[0].guidMajorType == MFMediaType_Video && inputs[0].guidSubtype == kSubtypeTxw2 &&
                 outputs[0].guidMajorType == MFMediaType_Video && outputs[0].guidSubtype == MFVideoFormat_RGB24;
  CoTaskMemFree(name);
  CoTaskMemFree(inputs);
  CoTaskMemFree(outputs);
  return matches;
}

Enumerated EnumerateDecoders() {
  Enumerated result;
  MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, kSubtypeTxw2};
  MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_RGB24};
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT, &input, &output, &activates, &count))) {
    return result;
  }
  for (UINT32 i = 0; i < count; ++i) {
    GUID clsid = GUID_NULL;
    if (SUCCEEDED(activates[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) && clsid == kClsid) {
      result.found = true;
      // Not every Media Foundation puts the name on the activation object.
      wchar_t* name = nullptr;
      UINT32 length = 0;
      result.named = true;
      if (SUCCEEDED(activates[i]->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, &length))) {
        result.named = std::wstring(name) == kFriendlyName;
        CoTaskMemFree(name);
      }
    }
    activates[i]->Release();
  }
  CoTaskMemFree(activates);
  return result;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

void CheckRegisteredState(bool registered) {
  std::wstring text;
  if (!registered) {
    TXW2_CHECK(!KeyExists(HKEY_CLASSES_ROOT, ClassKey()));
    Enumerated enumerated = EnumerateDecoders();
    TXW2_CHECK(!enumerated.found);
    TXW2_CHECK(!RegisteredInfoMatches());
    TXW2_CHECK(!KeyExists(HKEY_CLASSES_ROOT, TypeLibPathKey()));
    TXW2_CHECK(!KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(kDispatchIid)));
    ComRef<ITypeLib> library;
    TXW2_CHECK(FAILED(LoadRegTypeLib(kLibId, 1, 0, 0, library.Receive())));
    return;
  }
  // The class keys: name, module path, threading model.
  TXW2_CHECK(ReadText(HKEY_CLASSES_ROOT, ClassKey(), nullptr, &text) && text == kFriendlyName);
  TXW2_CHECK(ReadText(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", nullptr, &text) &&
             lstrcmpiW(text.c_str(), TheModule().path.c_str()) == 0);
  TXW2_CHECK(ReadText(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", L"ThreadingModel", &text) &&
             text == L"Both");
  // The transform, found by category and types.
  Enumerated enumerated = EnumerateDecoders();
  TXW2_CHECK(enumerated.found);
  TXW2_CHECK(enumerated.named);
  TXW2_CHECK(RegisteredInfoMatches());
  // The type library: its path for this system kind, the dual interface, and loadable.
  TXW2_CHECK(ReadText(HKEY_CLASSES_ROOT, TypeLibPathKey(), nullptr, &text) &&
             lstrcmpiW(text.c_str(), TheModule().path.c_str()) == 0);
  TXW2_CHECK(ReadText(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(kDispatchIid) + L"\\TypeLib", nullptr, &text) &&
             text == GuidText(kLibId));
  ComRef<ITypeLib> library;
  TXW2_CHECK_HR(LoadRegTypeLib(kLibId, 1, 0, 0, library.Receive()), S_OK);
}

void CheckRegistration() {
  BeginSection("registration");
  // Nothing registered yet: unregistering succeeds all the same.
  TXW2_CHECK_HR(TheModule().unregisterServer(), S_OK);
  CheckRegisteredState(false);

  TXW2_CHECK(RunProcess(L"regsvr32.exe /s " + Quoted(TheModule().path)) == 0);
  CheckRegisteredState(true);

  // The entry points called directly do the same.
  TXW2_CHECK_HR(TheModule().unregisterServer(), S_OK);
  CheckRegisteredState(false);
  TXW2_CHECK_HR(TheModule().registerServer(), S_OK);
  CheckRegisteredState(true);
  // Registering again over an existing registration.
  TXW2_CHECK_HR(TheModule().registerServer(), S_OK);
  CheckRegisteredState(true);
}

void CheckUnregistration() {
  BeginSection("unregistration");
  TXW2_CHECK(RunProcess(L"regsvr32.exe /u /s " + Quoted(TheModule().path)) == 0);
  CheckRegisteredState(false);
  TXW2_CHECK_HR(TheModule().unregisterServer(), S_OK);
  CheckRegisteredState(false);
}

}  // namespace txw2::wintest
