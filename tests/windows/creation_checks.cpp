// SPDX-License-Identifier: BSD-2-Clause
// The class object and the ways a host creates the transform: the module's
// DllGetClassObject, CoCreateInstance (from a single-threaded and a
// multithreaded apartment), and MFTEnumEx with IMFActivate::ActivateObject.
#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

ComRef<IClassFactory> ClassObject() {
  ComRef<IClassFactory> factory;
  TXW2_CHECK_HR(TheModule().getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())),
                S_OK);
  return factory;
}

// A working transform answers the stream count query with one stream each way.
bool Works(IMFTransform* transform) {
  DWORD inputs = 0, outputs = 0;
  return transform != nullptr && SUCCEEDED(transform->GetStreamCount(&inputs, &outputs)) && inputs == 1 && outputs == 1;
}

// An outer object for the aggregation cases; it is never called.
struct Outer final : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

DWORD WINAPI CreateInMultithreadedApartment(void* result) {
  auto* works = static_cast<bool*>(result);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  {
    ComRef<IMFTransform> transform;
    *works = SUCCEEDED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                        reinterpret_cast<void**>(transform.Receive()))) &&
             Works(transform.Get());
  }
  CoUninitialize();
  return 0;
}

}  // namespace

void CheckClassFactory() {
  BeginSection("class factory");
  const Module& module = TheModule();
  void* object = reinterpret_cast<void*>(1);
  TXW2_CHECK_HR(module.getClassObject(IID_IMFTransform, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  TXW2_CHECK_HR(module.getClassObject(kClsid, IID_IClassFactory, nullptr), E_POINTER);
  TXW2_CHECK_HR(module.canUnloadNow(), S_OK);  // no factory left behind by either

  ComRef<IClassFactory> factory = ClassObject();
  if (!factory) return;
  TXW2_CHECK_HR(module.canUnloadNow(), S_OK);  // factories do not hold the module
  ComRef<IUnknown> unknown;
  TXW2_CHECK_HR(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Receive())), S_OK);
  object = reinterpret_cast<void*>(1);
  TXW2_CHECK_HR(factory->QueryInterface(IID_IMFTransform, &object), E_NOINTERFACE);
  TXW2_CHECK(object == nullptr);

  // Aggregation is refused: CLASS_E_NOAGGREGATION for IUnknown, E_NOINTERFACE otherwise.
  Outer outer;
  object = reinterpret_cast<void*>(1);
  TXW2_CHECK_HR(factory->CreateInstance(&outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  TXW2_CHECK(object == nullptr);
  TXW2_CHECK_HR(factory->CreateInstance(&outer, IID_IMFTransform, &object), E_NOINTERFACE);
  // An interface the transform lacks: no object survives.
  object = reinterpret_cast<void*>(1);
  TXW2_CHECK_HR(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  TXW2_CHECK(object == nullptr);
  TXW2_CHECK_HR(module.canUnloadNow(), S_OK);
  TXW2_CHECK_HR(factory->CreateInstance(nullptr, IID_IMFTransform, nullptr), E_POINTER);

  // A live object, and a server lock, each keep the module loaded.
  {
    ComRef<IMFTransform> transform;
    TXW2_CHECK_HR(factory->CreateInstance(nullptr, IID_IMFTransform, reinterpret_cast<void**>(transform.Receive())),
                  S_OK);
    TXW2_CHECK(Works(transform.Get()));
    TXW2_CHECK_HR(module.canUnloadNow(), S_FALSE);
  }
  TXW2_CHECK_HR(module.canUnloadNow(), S_OK);
  TXW2_CHECK_HR(factory->LockServer(TRUE), S_OK);
  TXW2_CHECK_HR(module.canUnloadNow(), S_FALSE);
  TXW2_CHECK_HR(factory->LockServer(FALSE), S_OK);
  TXW2_CHECK_HR(module.canUnloadNow(), S_OK);
}

void CheckCreation() {
  BeginSection("creation by the host");
  {
    ComRef<IMFTransform> transform;
    TXW2_CHECK_HR(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                   reinterpret_cast<void**>(transform.Receive())),
                  S_OK);
    TXW2_CHECK(Works(transform.Get()));
    // The identity: IUnknown, IMFTransform and IDispatch lead to one object.
    ComRef<IUnknown> viaTransform, viaDispatch;
    ComRef<IDispatch> dispatch;
    if (transform) {
      transform->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(viaTransform.Receive()));
      TXW2_CHECK_HR(transform->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive())), S_OK);
      if (dispatch) dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(viaDispatch.Receive()));
      TXW2_CHECK(viaTransform && viaTransform.Get() == viaDispatch.Get());
      void* object = reinterpret_cast<void*>(1);
      TXW2_CHECK_HR(transform->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
      TXW2_CHECK(object == nullptr);
      TXW2_CHECK_HR(transform->QueryInterface(IID_IMFTransform, nullptr), E_POINTER);
    }
  }
  // Threading model "Both": created directly from a multithreaded apartment too.
  bool works = false;
  HANDLE thread = CreateThread(nullptr, 0, CreateInMultithreadedApartment, &works, 0, nullptr);
  TXW2_CHECK(thread != nullptr && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0);
  if (thread != nullptr) CloseHandle(thread);
  TXW2_CHECK(works);

  // Through the transform enumeration, as a pipeline finds a decoder.
  MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, kSubtypeTxw2};
  MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_RGB24};
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  TXW2_CHECK_HR(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT, &input, &output, &activates, &count),
                S_OK);
  bool activated = false;
  for (UINT32 i = 0; i < count; ++i) {
    GUID clsid = GUID_NULL;
    if (!activated && SUCCEEDED(activates[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) && clsid == kClsid) {
      ComRef<IMFTransform> transform;
      TXW2_CHECK_HR(activates[i]->ActivateObject(IID_IMFTransform, reinterpret_cast<void**>(transform.Receive())),
                    S_OK);
      activated = Works(transform.Get());
      transform.Reset();
      activates[i]->ShutdownObject();
    }
    activates[i]->Release();
  }
  CoTaskMemFree(activates);
  TXW2_CHECK(activated);
}

}  // namespace txw2::wintest
