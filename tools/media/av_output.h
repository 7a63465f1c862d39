// SPDX-License-Identifier: BSD-2-Clause
// What the two libavformat writers (AVI streams, rawvideo NUT) share.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace txw2::media {

inline std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// An output context of `muxer` with one video stream and a packet; false with
// a message (`what` names the file kind) when it cannot be set up. The caller
// frees what was made, also on failure.
inline bool NewVideoOutput(const char* muxer, const char* filename, const std::string& what, AVFormatContext** context,
                           AVStream** stream, AVPacket** packet, std::string* error) {
  int code = avformat_alloc_output_context2(context, nullptr, muxer, filename);
  if (code < 0) {
    *error = "cannot set up " + what + ": " + AvError(code);
    return false;
  }
  *stream = avformat_new_stream(*context, nullptr);
  *packet = av_packet_alloc();
  if (*stream == nullptr || *packet == nullptr) {
    *error = "out of memory";
    return false;
  }
  (*stream)->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  return true;
}

}  // namespace txw2::media
