// SPDX-License-Identifier: BSD-2-Clause
// Linked into every module built as an in-process server: calls the module's
// DllMain when the loader maps it into a process and when it unmaps it, with
// the module's load address as its handle, as the Windows loader does.
#include <dlfcn.h>

#include "platform/win_base.h"

namespace {

const char kAnchor = 0;  // any address inside this module

HINSTANCE ThisModule() {
  Dl_info info{};
  if (dladdr(&kAnchor, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void AttachModule() { DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr); }
__attribute__((destructor)) void DetachModule() { DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace
