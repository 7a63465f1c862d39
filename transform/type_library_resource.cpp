// SPDX-License-Identifier: BSD-2-Clause
// The module's type library resource (TYPELIB 1) where modules carry no
// compiled resources: library TMFDecXWAVLib with the dual dispatch interface
// ITMFDecXWAV and the creatable coclass TMFDecXWAV.
#include "transform/guids.h"

namespace {

const TypeInfoResource kTypes[] = {
    {TKIND_DISPATCH, txw2::IID_ITMFDecXWAV, L"ITMFDecXWAV", L"TAVO MF XWAV Decoder Interface",
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE},
    {TKIND_COCLASS, txw2::CLSID_TMFDecXWAV, L"TMFDecXWAV", L"TAVO MF XWAV Decoder", TYPEFLAG_FCANCREATE},
};

}  // namespace

extern "C" TXW2_PLATFORM_EXPORT const TypeLibResource txw2_resource_typelib_1 = {
    txw2::LIBID_TMFDecXWAVLib,
    txw2::kTypeLibMajor,
    txw2::kTypeLibMinor,
    L"TMFDecXWAVLib",
    L"TAVO MF XWAV Decoder Library",
    sizeof kTypes / sizeof kTypes[0],
    kTypes,
};
