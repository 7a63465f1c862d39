// SPDX-License-Identifier: BSD-2-Clause
// Module-wide state of the in-process server: the module handle, the count of
// live objects and server locks, and the type information shared by all objects.
#pragma once

#include <atomic>

#include "platform/windows_api.h"

namespace txw2 {

HMODULE ModuleHandle();
void LockModule();
void UnlockModule();
LONG ModuleObjectCount();

// The type information of ITMFDecXWAV from the registered type library (LIBID
// version 1.0, locale 0), loaded on first use and then shared; a reference for
// the caller.
HRESULT ModuleTypeInfo(ITypeInfo** info);

}  // namespace txw2

namespace MediaFoundationSamples {

// Every COM object of the module counts in the module's object count for its lifetime.
class BaseObject {
 protected:
  BaseObject() { txw2::LockModule(); }
  ~BaseObject() { txw2::UnlockModule(); }
};

// Serves one class: creates its objects through the class's creation function.
// Factories do not count in the module's object count.
class ClassFactory final : public IClassFactory {
 public:
  using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

  explicit ClassFactory(CreateFunction create) : create_(create) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;

  std::atomic<ULONG> references_{1};
  CreateFunction create_;
};

}  // namespace MediaFoundationSamples
