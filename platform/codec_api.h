// SPDX-License-Identifier: BSD-2-Clause
// The codec property interface (ICodecAPI) for builds without the Windows
// headers: what a decoder transform answers when a host asks for, reads or
// sets one of its codec properties, each named by a GUID and carried in a
// VARIANT. Only the shape of the interface is given here; the transform
// implements it.
#pragma once

#include "platform/ole_automation.h"

struct IStream;
using LONG_PTR = intptr_t;

struct ICodecAPI : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsSupported(const GUID* api) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* api) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID* api, VARIANT* minimum, VARIANT* maximum,
                                                      VARIANT* step) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID* api, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(const GUID* api, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(const GUID* api, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID* api, LONG_PTR userData) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID* api) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllDefaults() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID* api, VARIANT* value, GUID** changed,
                                                       ULONG* changedCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID** changed, ULONG* changedCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllSettings(IStream* stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllSettings(IStream* stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream* stream, GUID** changed, ULONG* changedCount) = 0;

 protected:
  ~ICodecAPI() = default;
};

inline constexpr IID IID_ICodecAPI = {0x901DB4C7, 0x31CE, 0x41A2, {0x85, 0xDC, 0x8F, 0xA0, 0xBF, 0x41, 0xB8, 0xDA}};
