// SPDX-License-Identifier: BSD-2-Clause
// The txw2 plugin: a typefinder, a demuxer and a decoder, so that playbin and
// decodebin play TXW2 streams in AVI files without being told how.

#include "gst/elements.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return txw2::gst::RegisterTypeFinder(plugin) && txw2::gst::RegisterDemuxer(plugin) &&
         txw2::gst::RegisterDecoder(plugin);
}

}  // namespace

#define PACKAGE "txw2"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, txw2, "TXW2 wavelet video: AVI demuxer and decoder", PluginInit,
                  TXW2_VERSION, "BSD", "txw2", "TXW2 project")
