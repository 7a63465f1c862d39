// SPDX-License-Identifier: BSD-2-Clause
// The in-process server's module state and its class object entry points.
#include "transform/module.h"

#include <mutex>
#include <new>

#include "transform/guids.h"
#include "transform/mf_dec_xwav.h"

namespace txw2 {
namespace {

// Holds what the objects of the module share and hands out class factories to COM.
// DllGetClassObject makes a factory around CMFDecXWAV::CreateInstance, and the factory passes
// creation requests to it. Live objects and server locks raise one atomic count, which
// DllCanUnloadNow reads. The type information is cached under its own mutex until the process
// detaches the module.
HMODULE g_module = nullptr;
std::atomic<LONG> g_objectCount{0};

// The shared type information; released when the module leaves the process.
std::mutex g_typeInfoLock;
ITypeInfo* g_typeInfo = nullptr;

void ReleaseTypeInfo() {
  std::lock_guard guard(g_typeInfoLock);
  if (g_typeInfo != nullptr) g_typeInfo->Release();
  g_typeInfo = nullptr;
}

}  // namespace

HMODULE ModuleHandle() { return g_module; }
void LockModule() { ++g_objectCount; }
void UnlockModule() { --g_objectCount; }
LONG ModuleObjectCount() { return g_objectCount.load(); }

HRESULT ModuleTypeInfo(ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  std::lock_guard guard(g_typeInfoLock);
  // A failed load caches nothing, so the next call tries again.
  if (g_typeInfo == nullptr) {
    ComRef<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(LIBID_TMFDecXWAVLib, kTypeLibMajor, kTypeLibMinor, 0, library.Receive());
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(IID_ITMFDecXWAV, &g_typeInfo);
    if (FAILED(hr)) return hr;
  }
  // The cache keeps its own reference, and this one belongs to the caller.
  g_typeInfo->AddRef();
  *info = g_typeInfo;
  return S_OK;
}

}  // namespace txw2

namespace MediaFoundationSamples {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return ++references_; }

ULONG ClassFactory::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // An aggregating outer object may only ask for IUnknown.
  if (outer != nullptr && riid != IID_IUnknown) {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The creation function has its own say on aggregation: CMFDecXWAV::CreateInstance refuses any
  // outer object with CLASS_E_NOAGGREGATION, even when IUnknown is asked for.
  return create_(outer, riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    txw2::LockModule();
  } else {
    txw2::UnlockModule();
  }
  return S_OK;
}

}  // namespace MediaFoundationSamples

EXTERN_C BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) txw2::g_module = instance;
  if (reason == DLL_PROCESS_DETACH) txw2::ReleaseTypeInfo();
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (clsid != txw2::CLSID_TMFDecXWAV) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) MediaFoundationSamples::ClassFactory(&txw2::CMFDecXWAV::CreateInstance);
  if (factory == nullptr) return E_OUTOFMEMORY;
  if (ppv == nullptr) {
    factory->Release();
    return E_POINTER;
  }
  HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops the reference the factory was born with. After a successful query the caller's reference
  // remains; after a failed one the factory is deleted here.
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() { return txw2::ModuleObjectCount() > 0 ? S_FALSE : S_OK; }
