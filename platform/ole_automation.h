// SPDX-License-Identifier: BSD-2-Clause
// OLE Automation for builds without the Windows headers: strings, variants,
// IDispatch, type information and type libraries, their registration, and
// the form in which a module carries its type library resource.
#pragma once

#include "platform/com_base.h"

using BSTR = wchar_t*;
using DISPID = LONG;
using MEMBERID = DISPID;
using VARTYPE = WORD;

// Declares the part of OLE Automation that this platform offers: constants, structures passed
// across the interfaces, the interfaces themselves and the functions on strings and type
// libraries. A module describes its types in a constant TypeLibResource; LoadTypeLib turns that
// into an ITypeLib, which hands out an ITypeInfo for each type. Numeric values, field order and
// the order of virtual methods form a binary contract between separately built modules, so none of
// them can be rearranged freely.
inline constexpr MEMBERID MEMBERID_NIL = -1;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

// The top bit is set in each of these codes, so FAILED recognises them as errors.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006u);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000Bu);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802Bu);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHresult(0x8002801Cu);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHresult(0x8002801Du);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHresult(0x80029C4Au);

// Tags for VARIANT::vt. The gaps in the numbering belong to the standard set, so a tag added here
// must take its standard value.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;

struct IDispatch;

// A tagged value: vt says which member of the union is valid, and nothing enforces the match. The
// four 16-bit fields fill 8 bytes, which puts the 8-byte union at offset 8 and makes the whole 16
// bytes.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LONGLONG llVal;
    double dblVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
using VARIANTARG = VARIANT;

// Arguments are stored last first: for a call f(a, b), rgvarg[0] is b and rgvarg[1] is a.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  HRESULT scode;
};

// Values follow from the order, so TKIND_INTERFACE is 3, TKIND_DISPATCH 4 and TKIND_COCLASS 5.
// Inserting a kind in the middle would change the meaning of resources in modules already built.
enum TYPEKIND : uint32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
};

enum SYSKIND : uint32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };

// Single bits, to be combined with a bitwise or: a dual, OLE Automation compatible, dispatchable
// interface has 0x40 | 0x100 | 0x1000 = 0x1140.
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// The fields of the type attributes that this platform reports.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID member, WORD flags, DISPPARAMS* parameters,
                                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                                     BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) = 0;

 protected:
  // Protected and not virtual: callers cannot delete through the interface and have to use
  // Release, and no destructor entries are added to the method table.
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  // The index runs from 0 to GetTypeInfoCount() - 1; beyond that the result is
  // TYPE_E_ELEMENTNOTFOUND.
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  // MEMBERID_NIL (-1) documents the library itself.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(int index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                                     BSTR* helpFile) = 0;

 protected:
  ~ITypeLib() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* parameters,
                                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

// These identifiers differ in the first field only, so a comparison has to cover it.
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The result points just past a hidden length prefix, so it must go to SysFreeString and not to
// free or delete. Null text gives null.
STDAPI_(BSTR) SysAllocString(const OLECHAR* text);
STDAPI_(void) SysFreeString(BSTR text);
// Reads the hidden prefix, so the argument has to come from SysAllocString; a plain wide string
// has no such prefix.
STDAPI_(UINT) SysStringLen(BSTR text);

// Loads the type library resource (TYPELIB, id 1) of the module at `file`.
STDAPI LoadTypeLib(LPCOLESTR file, ITypeLib** library);
// Loads a registered type library from the path recorded at its registration.
STDAPI LoadRegTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, ITypeLib** library);
// Records the library under HKCR\TypeLib and its interfaces under HKCR\Interface.
STDAPI RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir);
// Removes one version along with the interfaces recorded for the library, and the library's key
// once no version is left. lcid and sysKind have no influence. A version that is not registered
// gives TYPE_E_REGISTRYACCESS.
STDAPI UnRegisterTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND sysKind);

// A module's type library resource. Windows modules carry a compiled type
// library in their resources; here a module exports this description under
// the symbol kTypeLibResourceSymbol, and LoadTypeLib reads it from there.
struct TypeInfoResource {
  TYPEKIND kind;
  GUID guid;
  // Either text may be null and is then read as empty.
  const wchar_t* name;
  const wchar_t* helpString;
  WORD typeFlags;
};

struct TypeLibResource {
  GUID libId;
  WORD majorVersion;
  WORD minorVersion;
  const wchar_t* name;
  const wchar_t* helpString;
  // Must equal the number of elements at types, as the loader reads that many without any end
  // marker.
  UINT typeCount;
  const TypeInfoResource* types;
};

// The lookup yields the address of the TypeLibResource object itself, so a module must export the
// structure and not a pointer to it, under this exact unmangled name.
inline constexpr const char* kTypeLibResourceSymbol = "txw2_resource_typelib_1";
