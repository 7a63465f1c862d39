// SPDX-License-Identifier: BSD-2-Clause
// The one include for code that calls the platform: the real Windows headers
// on Windows, this folder's stand-ins everywhere else.
#pragma once

#ifdef _WIN32
// In this order: windows.h first, strmif.h before amvideo.h before dvdmedia.h
// (each needs the types of those before it), so the sorting of includes is off.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>
#include <amvideo.h>  // VIDEOINFOHEADER, which dvdmedia.h builds on
#include <dvdmedia.h>
#include <uuids.h>    // with ksuuids.h: the media and format type GUIDs
// clang-format on
#else
#include "platform/codec_api.h"
#include "platform/com_base.h"
#include "platform/dshow_types.h"
#include "platform/mf_objects.h"
#include "platform/mf_transform.h"
#include "platform/ole_automation.h"
#include "platform/registry.h"
#include "platform/win_base.h"
#endif

#include "platform/cpu_features.h"
