// SPDX-License-Identifier: BSD-2-Clause
// Typefinding: a RIFF AVI whose first video stream is TXW2 gets the type
// video/x-txw2-avi at the maximum probability. The plain AVI typefinder gives
// such files the maximum too; this one has a higher rank, so it is asked
// first and its answer stands.
#include <algorithm>

#include "gst/elements.h"
#include "gst/stream_format.h"

namespace txw2::gst {
namespace {

GstStaticCaps txw2AviCaps = GST_STATIC_CAPS("video/x-txw2-avi");

// The stream headers of an AVI file sit at its start; a few kilobytes hold
// them unless a large junk chunk or many streams come first.
constexpr guint64 kProbeSteps[] = {4096, 65536};

void FindTxw2Avi(GstTypeFind* find, gpointer) {
  const guint64 length = gst_type_find_get_length(find);
  for (guint64 want : kProbeSteps) {
    if (length != 0) want = std::min(want, length);
    const guint8* data = gst_type_find_peek(find, 0, static_cast<guint>(want));
    if (data == nullptr) {
      // Fewer bytes than asked for: take what the shortest probe gives.
      want = 24;
      data = gst_type_find_peek(find, 0, static_cast<guint>(want));
      if (data == nullptr) return;
    }
    bool needMore = false;
    if (ProbeTxw2Avi(data, want, &needMore)) {
      gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, gst_static_caps_get(&txw2AviCaps));
      return;
    }
    if (!needMore || want == length) return;
  }
}

}  // namespace

gboolean RegisterTypeFinder(GstPlugin* plugin) {
  return gst_type_find_register(plugin, "video/x-txw2-avi", GST_RANK_PRIMARY + 1, FindTxw2Avi, "avi",
                                gst_static_caps_get(&txw2AviCaps), nullptr, nullptr);
}

}  // namespace txw2::gst
