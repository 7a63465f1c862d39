// SPDX-License-Identifier: BSD-2-Clause
// The keys of the parameter store, one per record of a class, named after the
// marker fields they mirror. A key is an enumerator, so a misspelt key does not
// compile; ParamKeyName gives the field name for tracing and tables.
#pragma once

#include <cstdint>

namespace txw2 {

// X(key) for every key, class by class in record creation order.
// clang-format off
#define TXW2_PARAM_KEYS(X)                                                                       \
  /* SIZ */                                                                                      \
  X(Rsiz) X(XYsiz) X(XYOsiz) X(XYTsiz) X(XYTOsiz) X(Csiz) X(Ssiz_signe) X(Ssiz_value) X(XYRsiz) \
  X(Canvas)                                                                                      \
  /* COD and COC */                                                                              \
  X(SGcod_ColorTrans) X(SGcod_Layers) X(Scod_SOP) X(Scod_EPH) X(SGcod_Porder) X(Scod_ALB)        \
  X(SPcod_DecompLevels) X(Srev) X(SPcod_Wavelet) X(Scod_Precincts) X(SPcod_Precincts)           \
  X(SPcod_XYBlock) X(SPcod_ACModes)                                                              \
  /* QCD and QCC */                                                                              \
  X(Sqcd_G) X(Sqcd_D) X(Sqcd_SS) X(Sqcd_S) X(Sqcd_R)                                             \
  /* RGN */                                                                                      \
  X(Srgn_Shift) X(Srgn_V) X(Srgn_H)                                                              \
  /* POC */                                                                                      \
  X(LPOC_O)                                                                                      \
  /* CRG */                                                                                      \
  X(SRG_O)                                                                                       \
  /* ORG */                                                                                      \
  X(Ltwx) X(Lzwlt)
// clang-format on

enum class ParamKey : uint8_t {
#define TXW2_PARAM_KEY_ENUMERATOR(key) key,
  TXW2_PARAM_KEYS(TXW2_PARAM_KEY_ENUMERATOR)
#undef TXW2_PARAM_KEY_ENUMERATOR
};

#define TXW2_PARAM_KEY_ONE(key) +1
inline constexpr int32_t kParamKeyCount = 0 TXW2_PARAM_KEYS(TXW2_PARAM_KEY_ONE);
#undef TXW2_PARAM_KEY_ONE

// The field name of the key, as the enumerator spells it ("SPcod_ACModes").
constexpr const char* ParamKeyName(ParamKey key) {
  constexpr const char* kNames[] = {
#define TXW2_PARAM_KEY_NAME(key) #key,
      TXW2_PARAM_KEYS(TXW2_PARAM_KEY_NAME)
#undef TXW2_PARAM_KEY_NAME
  };
  return kNames[static_cast<uint8_t>(key)];
}

}  // namespace txw2
