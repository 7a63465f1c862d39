// SPDX-License-Identifier: BSD-2-Clause
// The elements of the txw2 plugin and their registration.
#pragma once

#include <gst/gst.h>

namespace txw2::gst {

// txw2dec: TXW2 frames (video/x-txw2, or the stock AVI demuxer's
// video/x-avi-unknown with a descriptor file) into raw RGB or grey video.
gboolean RegisterDecoder(GstPlugin* plugin);

// txw2demux: AVI files whose first video stream is TXW2, read in pull mode.
gboolean RegisterDemuxer(GstPlugin* plugin);

// The typefinder that names such files video/x-txw2-avi ahead of the plain
// AVI type, so that decodebin and playbin choose txw2demux.
gboolean RegisterTypeFinder(GstPlugin* plugin);

}  // namespace txw2::gst
