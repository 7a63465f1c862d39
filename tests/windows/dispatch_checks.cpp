// SPDX-License-Identifier: BSD-2-Clause
// IDispatch on the transform, served from the registered type library.
#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

// Takes over the string and frees it, so a BSTR may be passed once and not read afterwards. Null
// becomes an empty text, so a name that was never filled in fails its comparison.
std::wstring Text(BSTR text) {
  std::wstring value = text != nullptr ? text : L"";
  SysFreeString(text);
  return value;
}

// The type information answers for the dual ITMFDecXWAV, which derives from the
// system's IDispatch, inside TMFDecXWAVLib.
void CheckTypeInfo(ITypeInfo* info) {
  // The attributes belong to the type information and must go back through ReleaseTypeAttr on the
  // same object, after the last read.
  TYPEATTR* attributes = nullptr;
  if (!TXW2_CHECK_HR(info->GetTypeAttr(&attributes), S_OK)) return;
  TXW2_CHECK(attributes->guid == kDispatchIid);
  TXW2_CHECK(attributes->typekind == TKIND_DISPATCH);
  TXW2_CHECK((attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0);
  TXW2_CHECK((attributes->wTypeFlags & TYPEFLAG_FNONEXTENSIBLE) != 0);
  // The single implemented type is the base interface, which the lookup at index 0 below follows.
  TXW2_CHECK(attributes->cImplTypes == 1);
  info->ReleaseTypeAttr(attributes);

  BSTR name = nullptr, help = nullptr;
  TXW2_CHECK_HR(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  TXW2_CHECK(Text(name) == L"ITMFDecXWAV");
  TXW2_CHECK(Text(help) == L"TAVO MF XWAV Decoder Interface");

  // The base interface resolves into the system's OLE Automation library.
  HREFTYPE base = 0;
  ComRef<ITypeInfo> baseInfo;
  // The handle has meaning only for this `info`, so the same object has to turn it into type
  // information.
  TXW2_CHECK_HR(info->GetRefTypeOfImplType(0, &base), S_OK);
  if (TXW2_CHECK_HR(info->GetRefTypeInfo(base, baseInfo.Receive()), S_OK)) {
    TYPEATTR* baseAttributes = nullptr;
    if (TXW2_CHECK_HR(baseInfo->GetTypeAttr(&baseAttributes), S_OK)) {
      TXW2_CHECK(baseAttributes->guid == IID_IDispatch);
      baseInfo->ReleaseTypeAttr(baseAttributes);
    }
  }

  ComRef<ITypeLib> library;
  UINT index = 0;
  if (TXW2_CHECK_HR(info->GetContainingTypeLib(library.Receive(), &index), S_OK)) {
    // Index -1 asks for the library itself, not one of its types. `name` and `help` can be reused
    // because Text has already freed their earlier strings.
    TXW2_CHECK_HR(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    TXW2_CHECK(Text(name) == L"TMFDecXWAVLib");
    TXW2_CHECK(Text(help) == L"TAVO MF XWAV Decoder Library");
    ComRef<ITypeInfo> coclass;
    TXW2_CHECK_HR(library->GetTypeInfoOfGuid(kClsid, coclass.Receive()), S_OK);
    TYPEATTR* coclassAttributes = nullptr;
    // The lookup above does not return early on failure, so `coclass` is tested before it is used.
    if (coclass && TXW2_CHECK_HR(coclass->GetTypeAttr(&coclassAttributes), S_OK)) {
      TXW2_CHECK(coclassAttributes->typekind == TKIND_COCLASS);
      TXW2_CHECK((coclassAttributes->wTypeFlags & TYPEFLAG_FCANCREATE) != 0);
      coclass->ReleaseTypeAttr(coclassAttributes);
    }
  }
}

}  // namespace

void CheckDispatch() {
  BeginSection("dispatch interface");
  ComRef<IDispatch> dispatch;
  if (!TXW2_CHECK_HR(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(dispatch.Receive())),
                     S_OK)) {
    return;
  }
  UINT count = 0;
  TXW2_CHECK_HR(dispatch->GetTypeInfoCount(&count), S_OK);
  TXW2_CHECK(count == 1);
  TXW2_CHECK_HR(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
  ComRef<ITypeInfo> info;
  // With a count of 1 only index 0 is valid. The bad index goes first, while `info` is still
  // empty.
  TXW2_CHECK_HR(dispatch->GetTypeInfo(1, 0, info.Receive()), DISP_E_BADINDEX);
  if (TXW2_CHECK_HR(dispatch->GetTypeInfo(0, 0, info.Receive()), S_OK)) CheckTypeInfo(info.Get());

  // The interface has no members of its own: names are unknown, ids not found.
  wchar_t nameText[] = L"Decode";
  LPOLESTR names[] = {nameText};
  DISPID id = 0;
  TXW2_CHECK_HR(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  DISPPARAMS noArguments{};
  VARIANT result;
  // Invoke is expected to fail and may leave the result untouched, so it is initialised first to
  // give VariantClear a valid VARIANT.
  VariantInit(&result);
  TXW2_CHECK_HR(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result, nullptr, nullptr),
                DISP_E_MEMBERNOTFOUND);
  VariantClear(&result);

  // A second object shares the loaded type information.
  ComRef<IDispatch> second;
  ComRef<ITypeInfo> secondInfo;
  if (SUCCEEDED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 reinterpret_cast<void**>(second.Receive())))) {
    TXW2_CHECK_HR(second->GetTypeInfo(0, 0, secondInfo.Receive()), S_OK);
    // Both references are still held here, so equal pointers mean one shared object and not an
    // address used again after a release.
    TXW2_CHECK(secondInfo.Get() == info.Get());
  }
}

}  // namespace txw2::wintest
