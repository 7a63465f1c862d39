// SPDX-License-Identifier: BSD-2-Clause
// RIFF walk of an AVI file: lists nest, chunks are padded to an even size, the
// stream headers of 'hdrl' come in 'strl' lists (strh, then strf) numbered in
// order, and the frames of stream N are the 'NNdc' (or 'NNdb') chunks of
// 'movi', possibly inside 'rec ' lists.
#include "tests/windows/avi_file.h"

#include <cstring>

namespace txw2::wintest {
namespace {

// Loads a whole AVI file into memory and takes from it the first video stream's size, frame
// duration, descriptor block and compressed frames. ReadAviStream checks the file's signature,
// then Walk goes through the chunks recursively and fills the caller's AviStream. The walk is a
// single pass, so a stream's header must come before its format, and both before its frames.
constexpr size_t kChunkHeader = 8;
constexpr size_t kBitmapHeaderBytes = 40;

// Copied rather than dereferenced because chunks are aligned to 2 bytes at best; needs four
// readable bytes.
DWORD Dword(const BYTE* at) {
  DWORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

bool Is(const BYTE* at, const char* fourcc) { return std::memcmp(at, fourcc, 4) == 0; }

// The members outlive each List call because a stream's header and its frames sit in different
// lists.
struct Walk {
  const std::vector<BYTE>& file;
  AviStream* stream;
  int streamCount = 0;
  int videoStream = -1;
  bool lastHeaderIsVideo = false;

  void List(size_t begin, size_t end) {
    while (begin + kChunkHeader <= end) {
      const BYTE* chunk = file.data() + begin;
      const size_t size = Dword(chunk + 4);
      const size_t bodyEnd = begin + kChunkHeader + size;
      if (bodyEnd > end) return;  // a cut file: what came before stands
      const BYTE* body = chunk + kChunkHeader;
      // Four bytes of list type precede the nested chunks, hence the minimum size and the extra 4.
      if ((Is(chunk, "LIST") || Is(chunk, "RIFF")) && size >= 4) {
        List(begin + kChunkHeader + 4, bodyEnd);
      } else if (Is(chunk, "strh") && size >= 28) {
        lastHeaderIsVideo = Is(body, "vids");
        if (lastHeaderIsVideo && videoStream < 0) {
          videoStream = streamCount;
          const DWORD scale = Dword(body + 20), rate = Dword(body + 24);
          // Scale 1 and rate 25 give 400000; a zero rate leaves the duration 0.
          if (rate != 0) stream->frameDuration = static_cast<REFERENCE_TIME>(10000000ull * scale / rate);
        }
        // Other kinds of stream count too, since frame chunks carry this number: video after one
        // audio stream is '01dc'.
        ++streamCount;
      } else if (Is(chunk, "strf") && lastHeaderIsVideo && videoStream == streamCount - 1 &&
                 size >= kBitmapHeaderBytes + stream->descriptor.size()) {
        stream->width = static_cast<LONG>(Dword(body + 4));
        stream->height = static_cast<LONG>(Dword(body + 8));
        std::memcpy(stream->descriptor.data(), body + kBitmapHeaderBytes, stream->descriptor.size());
      } else if (videoStream >= 0 && chunk[0] == '0' + videoStream / 10 && chunk[1] == '0' + videoStream % 10 &&
                 (chunk[2] == 'd') && (chunk[3] == 'c' || chunk[3] == 'b')) {
        stream->frames.emplace_back(body, body + size);
      }
      // The pad byte is not part of the size: a 5-byte body puts the next chunk 14 bytes on.
      begin = bodyEnd + (size & 1);
    }
  }
};

}  // namespace

bool ReadAviStream(const std::wstring& path, AviStream* stream, std::string* error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open the file";
    return false;
  }
  LARGE_INTEGER size{};
  std::vector<BYTE> bytes;
  DWORD read = 0;
  // Below 1 GiB the size fits the DWORD of a single ReadFile.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (LONGLONG{1} << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  }
  CloseHandle(file);
  if (!ok || bytes.size() < 12 || !Is(bytes.data(), "RIFF") || !Is(bytes.data() + 8, "AVI ")) {
    *error = "not an AVI file";
    return false;
  }
  *stream = AviStream{};
  Walk walk{bytes, stream};
  walk.List(12, bytes.size());
  if (walk.videoStream < 0 || stream->width <= 0 || stream->height == 0) {
    *error = "no video stream with a bitmap header and a descriptor block";
    return false;
  }
  // A negative height marks a top-down bitmap; callers get the row count.
  if (stream->height < 0) stream->height = -stream->height;
  return true;
}

}  // namespace txw2::wintest
