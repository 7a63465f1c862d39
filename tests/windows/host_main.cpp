// SPDX-License-Identifier: BSD-2-Clause
// Entry of the Windows host test program, its check counters and the helpers
// the groups share.
//   txw2wintest.exe [module.dll] [--stream file.avi [digests]]...
//       all checks (default module: txw2mft.dll beside the program); each
//       stream, with the SHA-256 digests of its decoded frames one per line,
//       goes through the sample flow
//   txw2wintest.exe --probe-conversion NAME [--own-from-am]
//       the probe of one media type conversion of the host (exit code)
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

// Check and CheckResult are the two places that change these counters, and wmain turns them into
// the closing totals and the exit code. The increments are plain, so checks must run on one thread
// at a time.
int g_passed = 0;
int g_failed = 0;
Module g_module;

}  // namespace

const CLSID kClsid = {0xE2B7DFA1, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const GUID kLibId = {0xE2B7DFA2, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const IID kDispatchIid = {0xE2B7DFA3, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
// FOURCC "TXW2" in the FOURCC-based subtype GUID.
const GUID kSubtypeTxw2 = {0x32575854, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const wchar_t kFriendlyName[] = L"TAVO MF XWAV Decoder";

// Hands the verdict back so that a caller can branch on it: wmain skips every group when the load
// check fails, and CheckSettings adds a note naming the failed case.
bool Check(bool passed, const char* expression, const char* file, int line) {
  if (passed) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED %s:%d: %s\n", file, line, expression);
  }
  return passed;
}

// Compares the exact code, so S_FALSE fails where S_OK is expected although SUCCEEDED would accept
// it. A mismatch is counted here and not through Check, which keeps it to one failure and one line
// showing both codes.
bool CheckResult(HRESULT actual, HRESULT expected, const char* expression, const char* file, int line) {
  if (actual == expected) return Check(true, expression, file, line);
  ++g_failed;
  std::printf("FAILED %s:%d: %s gave 0x%08lX, expected 0x%08lX\n", file, line, expression,
              static_cast<unsigned long>(actual), static_cast<unsigned long>(expected));
  return false;
}

void Note(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  // Pushes out buffered text, including FAILED lines printed earlier, so that a crash in a later
  // group does not lose it.
  std::fflush(stdout);
}

void BeginSection(const char* name) { Note("-- %s\n", name); }
int PassedCount() { return g_passed; }
int FailedCount() { return g_failed; }

const Module& TheModule() { return g_module; }

// Returns true just when all four entry points were found. After false some pointers in g_module
// may be null, so the caller must not go on to use them.
bool LoadModule(const std::wstring& path) {
  g_module.handle = LoadLibraryW(path.c_str());
  if (g_module.handle == nullptr) return false;
  wchar_t full[MAX_PATH];
  // Asks the loader for the path, since the argument may be relative. The registration checks
  // compare this full path with the registry and hand it to regsvr32.
  DWORD length = GetModuleFileNameW(g_module.handle, full, MAX_PATH);
  g_module.path.assign(full, length);
  // GetProcAddress hands out a generic function pointer; go through void* to the entry's own type.
  auto entry = [](const char* name) { return reinterpret_cast<void*>(GetProcAddress(g_module.handle, name)); };
  g_module.getClassObject = reinterpret_cast<decltype(g_module.getClassObject)>(entry("DllGetClassObject"));
  g_module.canUnloadNow = reinterpret_cast<decltype(g_module.canUnloadNow)>(entry("DllCanUnloadNow"));
  g_module.registerServer = reinterpret_cast<decltype(g_module.registerServer)>(entry("DllRegisterServer"));
  g_module.unregisterServer = reinterpret_cast<decltype(g_module.unregisterServer)>(entry("DllUnregisterServer"));
  return g_module.getClassObject && g_module.canUnloadNow && g_module.registerServer && g_module.unregisterServer;
}

// A null name reads the key's default value. A missing value, one of another type and one too long
// for the buffer all give false and leave *text as it was.
bool ReadText(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text) {
  wchar_t buffer[1024];
  DWORD bytes = sizeof buffer;
  DWORD type = REG_NONE;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, &type, buffer, &bytes) != ERROR_SUCCESS) return false;
  text->assign(buffer);
  return true;
}

bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

std::wstring GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters and the terminator makes 39, so 40 is enough.
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Gives the exit code of the process, or -1 when it could not start or ran longer than 60 seconds.
long RunProcess(const std::wstring& commandLine) {
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  std::wstring writable = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    // The code is not read after this, so a timeout reports -1 and not the 1 passed here.
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

}  // namespace txw2::wintest

namespace {

std::wstring DefaultModulePath() {
  std::wstring program = txw2::wintest::ThisProgram();
  return program.substr(0, program.find_last_of(L"\\/") + 1) + L"txw2mft.dll";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace txw2::wintest;
  // No error boxes: a crash ends the process with its code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // The probe answers through its exit code alone, before COM or Media Foundation is started and
  // without the totals line.
  if (argc > 2 && std::wcscmp(argv[1], L"--probe-conversion") == 0) {
    return ProbeConversion(argv[2], argc > 3 && std::wcscmp(argv[3], L"--own-from-am") == 0);
  }

  std::wstring modulePath = DefaultModulePath();
  std::vector<StreamFile> streams;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--stream") == 0 && i + 1 < argc) {
      StreamFile stream{argv[++i], L""};
      // A following word that starts with two dashes is the next option, not a digest file:
      // "--stream a.avi d.txt --stream b.avi" gives two streams, the second with empty digests.
      if (i + 1 < argc && std::wcsncmp(argv[i + 1], L"--", 2) != 0) stream.digests = argv[++i];
      streams.push_back(stream);
    } else if (i == 1) {
      modulePath = argv[i];
    } else {
      std::printf("unknown argument %ls\n0 passed, 1 failed\n", argv[i]);
      return 1;
    }
  }
  // COM has to be up before Media Foundation; the shutdown at the end runs in the reverse order.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
    std::printf("COM or Media Foundation did not start\n0 passed, 1 failed\n");
    return 1;
  }
  Note("module %ls (%s process)\n", modulePath.c_str(), sizeof(void*) == 8 ? "64-bit" : "32-bit");
  if (TXW2_CHECK(LoadModule(modulePath))) {
    // Registration goes first and unregistration last, because groups between them create the
    // transform by its class ID, which COM looks up in the registry.
    CheckRegistration();
    CheckClassFactory();
    CheckCreation();
    CheckDispatch();
    CheckSettings();
    CheckStreamQueries();
    CheckCodec();
    if (CheckDecode()) CheckStreams(streams);
    CheckUnregistration();
  }
  MFShutdown();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", PassedCount(), FailedCount());
  return FailedCount() == 0 ? 0 : 1;
}
