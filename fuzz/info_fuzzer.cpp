// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: what txw2info parses. An input that starts as an AVI file is
// read through the AVI reader (over a memory file, as the tool reads a file:
// once, through the shared input), each frame's structure walked and the
// descriptor block read; any other input is walked as a frame or a
// codestream (a JP2 file's codestream box found first), and a codestream is
// also taken as txw2mux would take it. Every report is printed as text and
// as JSON. A walk that stops early says why; nothing reads outside the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"
#include "support/bounded_read.h"
#include "tools/info/codestream_dump.h"
#include "tools/info/report.h"
#include "tools/media/avi_stream.h"
#include "tools/mux/frame_mux.h"

namespace {

constexpr int kMaxFrames = 16;  // frames walked of one stream: more only repeat the work

std::FILE* Sink() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void Print(const txw2::info::Report& report) {
  report.PrintText(Sink());
  report.PrintJson(Sink());
}

void Walk(const uint8_t* data, size_t size, txw2::info::Report* out) {
  // An exactly sized copy, so that a read past the end is seen.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  std::string problem;
  if (!txw2::info::DumpCodestream(copy.get(), size, out, &problem) && problem.empty()) std::abort();
}

void Stream(const uint8_t* data, size_t size) {
  // A memory file: the reader opens it by name, as the tool opens its input.
  const int fd = memfd_create("info_fuzzer", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::string error;
  std::unique_ptr<txw2::media::InputFile> input =
      done == size ? txw2::media::InputFile::Open("/proc/self/fd/" + std::to_string(fd), &error) : nullptr;
  close(fd);  // the input holds its own descriptor
  if (!input) return;
  input->Peek(12);
  std::unique_ptr<txw2::media::AviReader> reader = txw2::media::AviReader::Open(std::move(input), "fuzz", &error);
  if (!reader) {
    if (error.empty()) std::abort();  // a refusal says why
    return;
  }
  const txw2::FrameDescriptor d = txw2::FrameDescriptorFromBlock(reader->format().descriptor.data());
  txw2::info::Report report;
  txw2::info::Report& descriptor = report.Child("descriptor");
  descriptor.Add("width", static_cast<int64_t>(d.width));
  descriptor.Add("height", static_cast<int64_t>(d.height));
  std::vector<uint8_t> frame;
  for (int i = 0; i < kMaxFrames && reader->ReadFrame(&frame, &error); ++i) {
    Walk(frame.data(), frame.size(), &report.Child("frame"));
  }
  Print(report);
}

void FrameOrCodestream(const uint8_t* data, size_t size) {
  txw2::info::Report report;
  std::string error;
  if (txw2::mux::IsJp2(data, size)) {
    txw2::mux::Jp2Codestream box;
    if (!txw2::mux::FindJp2Codestream(data, size, &box, &error)) {
      if (error.empty()) std::abort();
      return;
    }
    if (box.offset > size || box.length > size - box.offset) std::abort();  // the box lies inside the file
    data += box.offset;
    size = box.length;
  }
  Walk(data, size, &report);
  if (size >= 2 && data[0] == 0xFF && data[1] == 0x4F) {
    txw2::mux::MuxOutput muxed;
    if (txw2::mux::MuxCodestream(data, size, 0, &muxed, &error)) Walk(muxed.frame.data(), muxed.frame.size(), &report);
  }
  Print(report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool avi = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "AVI ", 4) == 0;
  if (avi) {
    Stream(data, size);
  } else {
    FrameOrCodestream(data, size);
  }
  return 0;
}
