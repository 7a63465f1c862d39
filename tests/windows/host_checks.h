// The Windows host test program: checks of the decoder transform module loaded
// as a COM and Media Foundation host loads it. No test framework is available
// for this toolchain, so checks count themselves and the program closes with
// "N passed, N failed".
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <string>

#include "support/com_ref.h"

namespace txw2::wintest {

using txw2::ComRef;

// One check: counts it, and prints the failing ones with their place.
bool Check(bool passed, const char* expression, const char* file, int line);
bool CheckResult(HRESULT actual, HRESULT expected, const char* expression, const char* file, int line);
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BeginSection(const char* name);
int PassedCount();
int FailedCount();

#define TXW2_CHECK(condition) ::txw2::wintest::Check((condition), #condition, __FILE__, __LINE__)
#define TXW2_CHECK_HR(call, expected) ::txw2::wintest::CheckResult((call), (expected), #call, __FILE__, __LINE__)

// The module under test, loaded into this process as a host would load it.
struct Module {
  HMODULE handle = nullptr;
  std::wstring path;  // full path as the loader reports it
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
  HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
  HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;
};
const Module& TheModule();
bool LoadModule(const std::wstring& path);

// Identifiers of the module under test.
extern const CLSID kClsid;
extern const GUID kLibId;
extern const IID kDispatchIid;
extern const GUID kSubtypeTxw2;
extern const wchar_t kFriendlyName[];

// Registry helpers: the text of a REG_SZ value (nullptr name: the default value),
// and whether a key exists, under HKEY_CLASSES_ROOT unless said otherwise.
bool ReadText(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text);
bool KeyExists(HKEY root, const std::wstring& key);
std::wstring GuidText(REFGUID guid);

// Runs a program of the system (regsvr32) or this program again, waits for it
// (at most 60 s) and returns its exit code, or -1 when it did not start or end.
long RunProcess(const std::wstring& commandLine);
std::wstring ThisProgram();

// The groups of checks, in the order the program runs them.
void CheckRegistration();          // regsvr32 and DllRegisterServer, then what they wrote
void CheckRegisteredState(bool registered);
void CheckClassFactory();          // class object, aggregation, unknown interfaces, locks
void CheckCreation();              // CoCreateInstance, MFTEnumEx + ActivateObject, apartments
void CheckDispatch();              // IDispatch from the registered type library
void CheckSettings();              // the per-user settings value present, absent, junk
void CheckStreamQueries();         // stream and type queries that convert no media type
void CheckCodec();                 // the codec core of this build decodes a lossless frame
void CheckDecode();                // the whole sample flow, where the host converts types
void CheckUnregistration();        // regsvr32 /u and DllUnregisterServer, twice

// Whether an RGB24 output buffer of `stride` holds the lossless fixture's picture.
bool MatchesLosslessPicture(const BYTE* output, DWORD stride);

// The child-process probe: exits 0 when the host's Media Foundation converts
// media types both ways with the format blocks the transform meets.
int ProbeConversion();

}  // namespace txw2::wintest
