// SPDX-License-Identifier: BSD-2-Clause
#include "support/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/windows_api.h"

namespace txw2 {
namespace {

// Formats trace lines and sends them to the debugger, a file or both. One shared state, filled
// from the environment on first use, holds the settings; its atomic flags let a disabled trace
// return without taking the mutex, which guards the settings and the output.
struct TraceState {
  std::mutex lock;
  TraceSettings settings;
  std::atomic<uint32_t> flags{0};

  TraceState() : settings(TraceSettingsFromEnvironment()) { flags = settings.flags; }
};

TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

TraceSettings TraceSettingsFromEnvironment() {
  TraceSettings settings;
  if (const char* flags = std::getenv("TXW2_TRACE")) {
    // Base 0 also reads a leading 0 as octal, and text without a number gives 0, trace off.
    settings.flags = static_cast<uint32_t>(std::strtoul(flags, nullptr, 0));
  }
#ifdef _WIN32
  settings.file = "c:\\TAVOTrace.txt";
#endif
  if (const char* file = std::getenv("TXW2_TRACE_FILE")) settings.file = file;
  return settings;
}

void ConfigureTrace(const TraceSettings& settings) {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  state.settings = settings;
  state.flags = settings.flags;
}

void Trace(const char* format, ...) {
  TraceState& state = State();
  uint32_t flags = state.flags.load(std::memory_order_relaxed);
  // Needs the enable bit and a destination: 9 writes to the file, 8 alone does nothing.
  if ((flags & kTraceEnabled) == 0 || (flags & (kTraceToFile | kTraceToDebugger)) == 0) return;

  char line[kTraceLineLimit + 1];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;

  // Settings are read again here, since ConfigureTrace may have replaced them meanwhile.
  std::lock_guard guard(state.lock);
  if (state.settings.flags & kTraceToDebugger) OutputDebugStringA(line);
  if ((state.settings.flags & kTraceToFile) && !state.settings.file.empty()) {
    if (FILE* file = std::fopen(state.settings.file.c_str(), "a")) {
      // No newline is added; the format must supply it.
      std::fputs(line, file);
      std::fclose(file);
    }
  }
}

}  // namespace txw2
