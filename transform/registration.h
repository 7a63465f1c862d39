// SPDX-License-Identifier: BSD-2-Clause
// Registration of the COM class, the transform and the type library, and the
// per-user settings location.
#pragma once

#include <vector>

#include "platform/windows_api.h"

namespace txw2 {

// HKEY_CURRENT_USER key and value of the per-user settings.
inline constexpr const char* kSettingsKey = "Software\\tmfDecXWAV";
inline constexpr const char* kSettingsValue = "Attributes";

// The bytes of the settings value when it exists and is binary (REG_BINARY);
// empty otherwise.
std::vector<UINT8> ReadSettingsBlob();

}  // namespace txw2
