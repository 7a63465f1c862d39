// SPDX-License-Identifier: BSD-2-Clause
// The Windows host test program: checks of the decoder transform module loaded
// as a COM and Media Foundation host loads it. No test framework is available
// for this toolchain, so checks count themselves and the program closes with
// "N passed, N failed".
#pragma once

#include "platform/windows_api.h"  // the Windows headers, in the order they need

#include <array>
#include <string>
#include <vector>

#include "platform/com_ref.h"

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
void CheckRegistration();  // regsvr32 and DllRegisterServer, then what they wrote
void CheckRegisteredState(bool registered);
void CheckClassFactory();    // class object, aggregation, unknown interfaces, locks
void CheckCreation();        // CoCreateInstance, MFTEnumEx + ActivateObject, apartments
void CheckDispatch();        // IDispatch from the registered type library
void CheckSettings();        // the per-user settings value present, absent, junk
void CheckStreamQueries();   // stream and type queries that convert no media type
void CheckCodec();           // the codec core of this build decodes a lossless frame
bool CheckDecode();          // the fixture frame's sample flow; false when it could not run
void CheckUnregistration();  // regsvr32 /u and DllUnregisterServer, twice

// Whether an RGB24 output buffer of `stride` holds the lossless fixture's picture.
bool MatchesLosslessPicture(const BYTE* output, DWORD stride);

// The stream's 64-byte descriptor block, and the compressed type's DirectShow
// form: a VIDEOINFOHEADER2 with the descriptor block behind it, at byte 112.
using DescriptorBlock = std::array<BYTE, 64>;
inline constexpr size_t kDescriptorOffset = 112;
DescriptorBlock MakeDescriptorBlock(LONG width, LONG height);  // 24 bits, no chroma subsampling
struct CompressedForm {
  std::vector<BYTE> block;
  AM_MEDIA_TYPE type{};  // pbFormat points into block: do not copy the form
};
void MakeCompressedForm(LONG width, LONG height, const DescriptorBlock& descriptor, REFERENCE_TIME frameDuration,
                        CompressedForm* form);

// Samples from Media Foundation's memory buffers: `size` bytes from `data` cut
// into `pieces` buffers, with time and duration; an output sample of one empty
// buffer of `capacity` bytes. ProcessOneOutput asks for one output sample.
ComRef<IMFSample> MakeInputSample(const BYTE* data, size_t size, LONGLONG time, LONGLONG duration, int pieces = 1);
ComRef<IMFSample> MakeOutputSample(DWORD capacity);
HRESULT ProcessOneOutput(IMFTransform* transform, IMFSample* output);

// The media type conversions the transform imports, as the host uses them: the
// host's Media Foundation's where its probe passes, else the test host's own.
using FromAmFunction = HRESULT(STDAPICALLTYPE*)(IMFMediaType*, const AM_MEDIA_TYPE*);
using ToAmFunction = HRESULT(STDAPICALLTYPE*)(IMFMediaType*, GUID, AM_MEDIA_TYPE*);
struct Conversions {
  FromAmFunction fromAm;
  ToAmFunction toAm;
};
HRESULT STDAPICALLTYPE HostInitMediaTypeFromAMMediaType(IMFMediaType* type, const AM_MEDIA_TYPE* source);
HRESULT STDAPICALLTYPE HostInitAMMediaTypeFromMFMediaType(IMFMediaType* type, GUID formatType, AM_MEDIA_TYPE* target);
const Conversions& HostConversions();

// Probes each conversion in a child and replaces those that fail in the
// module's import address table, saying which; false when one that failed
// could not be replaced.
bool PrepareConversions(HMODULE module);

// The child-process probe of one conversion (`--probe-conversion NAME`):
// exits 0 when the host's Media Foundation does what the transform needs,
// kProbeFault when the call faults or is a stub.
inline constexpr int kProbeFault = 9;
int ProbeConversion(const wchar_t* function, bool ownFromAm);

// Compressed streams given on the command line, with the digests of their
// frames as the Linux build decodes them (empty: none given).
struct StreamFile {
  std::wstring path;
  std::wstring digests;
};
void CheckStreams(const std::vector<StreamFile>& streams);  // each stream through ProcessInput and ProcessOutput

}  // namespace txw2::wintest
