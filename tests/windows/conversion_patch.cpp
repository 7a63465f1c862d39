// SPDX-License-Identifier: BSD-2-Clause
// The media type conversions the transform imports from Media Foundation,
// probed one by one in a child process (a stub there may end the process). Each
// one the host lacks is replaced by the test host's own in the module's import
// address table: only the module's own slots for exactly that function, found
// through its import directory. On a host whose Media Foundation converts both
// ways nothing is patched.
#include <cstring>
#include <string>
#include <vector>

#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

constexpr char kMediaFoundationLibrary[] = "mfplat.dll";
constexpr char kFromAmName[] = "MFInitMediaTypeFromAMMediaType";
constexpr char kToAmName[] = "MFInitAMMediaTypeFromMFMediaType";

Conversions g_conversions{HostInitMediaTypeFromAMMediaType, HostInitAMMediaTypeFromMFMediaType};

// The host's own export of `name`, or null.
void* HostExport(const char* name) {
  HMODULE library = GetModuleHandleA(kMediaFoundationLibrary);
  return library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

// Points every import address table slot of `module` that imports `function`
// from `library` at `replacement`; returns the number of slots changed, or -1
// when a slot could not be made writable.
int PatchImport(HMODULE module, const char* library, const char* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return 0;
  int patched = 0;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
    // The names come from the lookup table; the loader wrote addresses over the
    // address table, which holds the names only while the module is unbound.
    if (entry->OriginalFirstThunk == 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD previous = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &previous)) return -1;
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, previous, &previous);
      ++patched;
    }
  }
  return patched;
}

LONG WINAPI EndQuietly(EXCEPTION_POINTERS*) {
  ExitProcess(kProbeFault);
  return EXCEPTION_EXECUTE_HANDLER;
}

bool SameBytes(const std::vector<BYTE>& bytes, const BYTE* other, size_t size) {
  return bytes.size() == size && std::memcmp(bytes.data(), other, size) == 0;
}

std::vector<BYTE> Blob(IMFMediaType* type, REFGUID key) {
  UINT32 size = 0;
  if (FAILED(type->GetBlobSize(key, &size))) return {};
  std::vector<BYTE> bytes(size);
  if (size != 0 && FAILED(type->GetBlob(key, bytes.data(), size, nullptr))) return {};
  return bytes;
}

// The probe fixture: the lossless frame's compressed form and the RGB24 form
// the transform offers for it.
constexpr LONG kProbeWidth = 17, kProbeHeight = 9;
constexpr DWORD kProbeFrameBytes = 52 * kProbeHeight;

AM_MEDIA_TYPE OfferedForm(VIDEOINFOHEADER* header) {
  *header = VIDEOINFOHEADER{};
  header->AvgTimePerFrame = 400000;
  header->bmiHeader = {
      sizeof(BITMAPINFOHEADER), kProbeWidth, kProbeHeight, 1, 24, BI_RGB, kProbeFrameBytes, 0, 0, 0, 0};
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = kProbeFrameBytes;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof *header;
  type.pbFormat = reinterpret_cast<BYTE*>(header);
  return type;
}

int ProbeFromAm(FromAmFunction fromAm) {
  DescriptorBlock descriptor = MakeDescriptorBlock(kProbeWidth, kProbeHeight);
  CompressedForm form;
  MakeCompressedForm(kProbeWidth, kProbeHeight, descriptor, 400000, &form);
  ComRef<IMFMediaType> input, output;
  if (FAILED(MFCreateMediaType(input.Receive())) || FAILED(MFCreateMediaType(output.Receive()))) return 2;
  if (FAILED(fromAm(input.Get(), &form.type))) return 3;
  GUID major = GUID_NULL, subtype = GUID_NULL;
  UINT64 frameSize = 0;
  if (FAILED(input->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
      FAILED(input->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != kSubtypeTxw2 ||
      FAILED(input->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) ||
      frameSize != ((UINT64{kProbeWidth} << 32) | kProbeHeight) ||
      !SameBytes(Blob(input.Get(), MF_MT_USER_DATA), descriptor.data(), descriptor.size())) {
    return 4;
  }
  VIDEOINFOHEADER header;
  AM_MEDIA_TYPE offered = OfferedForm(&header);
  if (FAILED(fromAm(output.Get(), &offered))) return 5;
  UINT32 sampleSize = 0;
  if (FAILED(output->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_RGB24 ||
      FAILED(output->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) ||
      frameSize != ((UINT64{kProbeWidth} << 32) | kProbeHeight) ||
      FAILED(output->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize)) || sampleSize != kProbeFrameBytes) {
    return 6;
  }
  return 0;
}

// The way back from a type made by `fromAm`: the VIDEOINFOHEADER2 the
// transform reads, its bit count and the descriptor block at byte 112.
int ProbeToAm(FromAmFunction fromAm, ToAmFunction toAm) {
  DescriptorBlock descriptor = MakeDescriptorBlock(kProbeWidth, kProbeHeight);
  CompressedForm form;
  MakeCompressedForm(kProbeWidth, kProbeHeight, descriptor, 400000, &form);
  ComRef<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(type.Receive())) || FAILED(fromAm(type.Get(), &form.type))) return 2;
  AM_MEDIA_TYPE back{};
  if (FAILED(toAm(type.Get(), GUID_NULL, &back))) return 3;
  VIDEOINFOHEADER2 header{};
  bool same = back.formattype == FORMAT_VideoInfo2 && back.subtype == kSubtypeTxw2 && back.pbFormat != nullptr &&
              back.cbFormat >= kDescriptorOffset + descriptor.size();
  if (same) {
    std::memcpy(&header, back.pbFormat, sizeof header);
    same = header.bmiHeader.biBitCount == 24 && header.bmiHeader.biWidth == kProbeWidth &&
           std::memcmp(back.pbFormat + kDescriptorOffset, descriptor.data(), descriptor.size()) == 0;
  }
  CoTaskMemFree(back.pbFormat);
  return same ? 0 : 4;
}

// Runs the probe of `function` in a child; its exit code (0: the host's works).
long RunProbe(const char* function, bool hostFromAm) {
  std::wstring command = L"\"" + ThisProgram() + L"\" --probe-conversion ";
  command += std::wstring(function, function + std::strlen(function));
  if (hostFromAm) command += L" --own-from-am";
  return RunProcess(command);
}

}  // namespace

const Conversions& HostConversions() { return g_conversions; }

int ProbeConversion(const wchar_t* function, bool ownFromAm) {
  SetUnhandledExceptionFilter(EndQuietly);
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) return 1;
  auto hostFromAm = reinterpret_cast<FromAmFunction>(HostExport(kFromAmName));
  auto hostToAm = reinterpret_cast<ToAmFunction>(HostExport(kToAmName));
  int code = 1;
  if (std::wcscmp(function, L"MFInitMediaTypeFromAMMediaType") == 0) {
    code = hostFromAm != nullptr ? ProbeFromAm(hostFromAm) : 1;
  } else if (std::wcscmp(function, L"MFInitAMMediaTypeFromMFMediaType") == 0) {
    FromAmFunction fromAm = ownFromAm ? HostInitMediaTypeFromAMMediaType : hostFromAm;
    code = hostToAm != nullptr && fromAm != nullptr ? ProbeToAm(fromAm, hostToAm) : 1;
  }
  MFShutdown();
  return code;
}

bool PrepareConversions(HMODULE module) {
  // The replacements themselves meet the probes, on any host.
  TXW2_CHECK(ProbeFromAm(HostInitMediaTypeFromAMMediaType) == 0);
  TXW2_CHECK(ProbeToAm(HostInitMediaTypeFromAMMediaType, HostInitAMMediaTypeFromMFMediaType) == 0);
  // Replaces `name` in the module when its probe failed; false when a slot
  // could not be changed. A module that does not import it needs nothing.
  auto replace = [&](const char* name, long probe, void* own) {
    if (probe == 0) return true;
    int slots = PatchImport(module, kMediaFoundationLibrary, name, own);
    if (slots < 0) {
      Note("   %s: the host's fails its probe (exit %ld); its import slot could not be written\n", name, probe);
      return false;
    }
    Note("   %s: the host's fails its probe (exit %ld); replaced in %d import slot%s of the module\n", name, probe,
         slots, slots == 1 ? "" : "s");
    return true;
  };
  // The way back is probed on a type made by the conversion the host will use.
  long fromAmProbe = RunProbe(kFromAmName, false);
  long toAmProbe = RunProbe(kToAmName, fromAmProbe != 0);
  if (fromAmProbe == 0) g_conversions.fromAm = reinterpret_cast<FromAmFunction>(HostExport(kFromAmName));
  if (toAmProbe == 0) g_conversions.toAm = reinterpret_cast<ToAmFunction>(HostExport(kToAmName));
  bool patched = replace(kFromAmName, fromAmProbe, reinterpret_cast<void*>(HostInitMediaTypeFromAMMediaType));
  patched = replace(kToAmName, toAmProbe, reinterpret_cast<void*>(HostInitAMMediaTypeFromMFMediaType)) && patched;
  if (fromAmProbe == 0 && toAmProbe == 0) Note("   the host converts media types both ways: nothing replaced\n");
  return patched;
}

}  // namespace txw2::wintest
