// SPDX-License-Identifier: BSD-2-Clause
// The debug trace: short formatted lines to the debugger output and/or a file,
// off unless its flags enable it.
#pragma once

#include <cstdint>
#include <string>

namespace txw2 {

inline constexpr uint32_t kTraceToFile = 1;       // append each line to the trace file
inline constexpr uint32_t kTraceEnabled = 8;      // the trace is on
inline constexpr uint32_t kTraceToDebugger = 64;  // send each line to the debugger output

// At most this many characters of a line are kept; the rest is cut off.
inline constexpr size_t kTraceLineLimit = 2048;

struct TraceSettings {
  uint32_t flags = 0;
  std::string file;  // empty: no file output
};

// TXW2_TRACE holds the flags (decimal, or hexadecimal with 0x), TXW2_TRACE_FILE
// the file; on Windows the file defaults to "c:\TAVOTrace.txt".
TraceSettings TraceSettingsFromEnvironment();

// Replaces the settings read on first use from the environment.
void ConfigureTrace(const TraceSettings& settings);

// Formats one line (a literal format string, checked by the compiler) and
// writes it where the settings say; does nothing while the trace is off.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace txw2
