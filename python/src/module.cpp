// SPDX-License-Identifier: BSD-2-Clause
// txw2._txw2: the native part of the txw2 Python module. Frame descriptors,
// one-frame decodes into numpy arrays, AVI streams with random access to their
// frames, and rawvideo NUT output. Every decode and every file read runs with
// the interpreter lock released, so that Python threads decode at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "codec/common/picture_geometry.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "python/src/avi_frames.h"
#include "python/src/frame_picture.h"
#include "support/thread_pool.h"
#include "tools/media/output_file.h"
#include "tools/media/raw_video.h"

namespace py = pybind11;

namespace txw2::py_module {
namespace {

using binding::PictureShape;

// The decoder's failure, raised as txw2.DecodeError with its code and name.
struct DecodeFailure : std::runtime_error {
  // The code travels beside the text so that TranslateErrors can set it on the Python exception
  // without parsing the message.
  DecodeFailure(int32_t result, const std::string& message) : std::runtime_error(message), code(result) {}
  int32_t code;
};
// An input that cannot be read, raised as OSError.
struct ReadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bind sets this before it registers TranslateErrors, which reads it for each DecodeFailure.
PyObject* g_decodeError = nullptr;  // the exception type; lives as long as the process

using Region = std::optional<std::array<int32_t, 4>>;

// Only repacks the Python arguments and checks nothing; CheckedShape judges the result. A region
// tuple is read as x, y, width, height, so (16, 8, 320, 240) starts 16 pixels in and 8 down.
// Without a region the scope's default stays, and without layers the limit becomes kAllLayers.
DecodeScope ScopeOf(int32_t reduce, const Region& region, const std::optional<int32_t>& layers) {
  DecodeScope scope;
  scope.reduction = reduce;
  if (region) scope.region = PictureRegion{(*region)[0], (*region)[1], (*region)[2], (*region)[3]};
  scope.layerLimit = layers.value_or(kAllLayers);
  return scope;
}

// Words the reason after ShapeOf has answered DEC_ERR_SCOPE. It tests the plain ranges first, so
// the geometry is blamed only when layers and reduce are in range: reduce -1 on 640 x 480 frames
// gives "the frames are 640 x 480; reduce must be 0 to 32".
std::string ScopeMessage(const FrameDescriptor& d, const DecodeScope& scope) {
  std::string text = "the frames are " + std::to_string(d.width) + " x " + std::to_string(d.height);
  if (scope.layerLimit < 1) return text + "; layers must be at least 1";
  if (scope.reduction < 0 || scope.reduction > kMaxReduction) return text + "; reduce must be 0 to 32";
  if (scope.region) text += "; the region (x, y, width, height) must lie inside the picture";
  return text + " and keep at least one pixel each way at reduce " + std::to_string(scope.reduction);
}

// The shape of what a descriptor and a scope decode to; ValueError or
// DecodeError when there is none.
PictureShape CheckedShape(const FrameDescriptor& d, const DecodeScope& scope, const std::string& what) {
  // The checks run from the descriptor alone to the finished shape: sample layout, row width,
  // scope, then the picture's total fit. Each throws, so a returned shape has passed all four and
  // NewPicture can allocate from it. std::invalid_argument becomes ValueError in pybind11.
  std::string why;
  if (!binding::DepthHasLayout(d.bitsPerPixel, &why)) throw std::invalid_argument(what + why);
  // This tests the descriptor's full width, not the region's, so a small region of an overwide
  // picture is refused as well.
  if (RgbStride(d.width) > INT32_MAX) {
    // The decoder's output rows are addressed by a 32-bit stride.
    throw std::invalid_argument(what + "the descriptor's " + std::to_string(d.width) +
                                "-pixel rows are wider than the decoder's output can address");
  }
  PictureShape shape;
  const int32_t result = binding::ShapeOf(d, scope, &shape);
  // A bad scope is the caller's argument and ends as ValueError; any other result comes from the
  // descriptor itself and keeps its decoder code in a DecodeFailure. The Stream constructor relies
  // on that difference.
  if (result == DEC_ERR_SCOPE) throw std::invalid_argument(what + ScopeMessage(d, scope));
  if (result != DEC_OK) {
    throw DecodeFailure(result, what + "the descriptor's " + std::to_string(d.width) + " x " +
                                    std::to_string(d.height) + " picture cannot be decoded (" + ResultCodeName(result) +
                                    ", " + std::to_string(result) + ")");
  }
  // The one picture rule of the tools and elements, before any buffer is made.
  PictureSpan span;
  // The fit is judged on the shape after reduction and region, not on the descriptor's size, so a
  // picture too large as a whole may still pass when less of it is asked for.
  const PictureFit fit = FitPicture(d.bitsPerPixel, shape.width, shape.height, shape.stride, &span);
  if (fit != PictureFit::kFits) {
    throw std::invalid_argument(what + "the " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                                " picture " + PictureFitText(fit));
  }
  return shape;
}

// The worker threads a decode may borrow: a pool made on first use and kept.
// A decode that finds the pool in use by another decode runs on its own
// thread alone, which gives the same picture.
class Lender {
 public:
  explicit Lender(int32_t threads) : threads_(threads) {}
  template <typename Decode>
  int32_t Run(Decode decode) {
    // Trying instead of waiting means a second Python thread decoding from the same stream goes on
    // at once. The lock is a local of Run and is held until decode returns, so two decodes never
    // share the pool.
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    // With one thread the runner stays null and no pool is made, even when the lock was won. The
    // decode callback must therefore accept a null runner.
    TaskRunner* runner = hold.owns_lock() && threads_ > 1 ? PoolFor(&pool_, threads_) : nullptr;
    return decode(runner);
  }
  int32_t threads() const { return threads_; }

 private:
  int32_t threads_;
  std::mutex lock_;
  std::unique_ptr<ThreadPool> pool_;
};

// The dimensions go rows first, as numpy expects: a colour picture 640 wide and 480 high becomes
// (480, 640, 3), a grey one (480, 640) with no third axis. NutWriter::Write asks for the same
// layout. Creating the array needs the interpreter lock.
py::array NewPicture(const PictureShape& shape) {
  std::vector<py::ssize_t> dims = {shape.height, shape.width};
  if (shape.channels == 3) dims.push_back(3);
  if (shape.sampleBytes == 2) return py::array_t<uint16_t>(dims);
  return py::array_t<uint8_t>(dims);
}

// Decodes into a new array; DecodeError naming `what` on failure.
py::array DecodeArray(const uint8_t* frame, size_t length, const FrameDescriptor& d, const DecodeScope& scope,
                      const PictureShape& shape, Lender* lender, const std::string& what) {
  // The array is made and its pointer taken while the interpreter lock is still held; the decode
  // below then touches plain memory only. The local reference keeps that memory alive meanwhile.
  py::array picture = NewPicture(shape);
  void* samples = picture.mutable_data();
  int32_t result;
  {
    // This block ends before any result is examined, so the lock is held again when a throw
    // unwinds and destroys the array, which is a Python object.
    py::gil_scoped_release released;
    result = lender->Run([&](TaskRunner* runner) {
      DecodeOptions options;
      options.taskRunner = runner;
      options.scope = scope;
      return binding::DecodeToSamples(frame, length, d, options, shape, samples);
    });
  }
  // CheckedShape has already passed the scope against the descriptor, so a scope error at this
  // point comes from the frame's own data and is reported as a decode failure, not as a bad
  // argument.
  if (result == DEC_ERR_SCOPE) {
    throw DecodeFailure(result, what + "reduce " + std::to_string(scope.reduction) +
                                    " exceeds the decomposition levels of the frame (DEC_ERR_SCOPE, -541)");
  }
  if (result != DEC_OK) {
    throw DecodeFailure(result, what + "failed to decode (" + std::string(ResultCodeName(result)) + ", " +
                                    std::to_string(result) + ")");
  }
  return picture;
}

FrameDescriptor DescriptorFromBytes(const py::bytes& block) {
  const std::string bytes = block;
  // Both lengths are accepted because the fifteen 4-byte fields end at byte 60 and the last four
  // bytes of a block are padding. Other lengths are refused before the pointer, which carries no
  // length, is handed on.
  if (bytes.size() != 60 && bytes.size() != media::kDescriptorBlockBytes) {
    throw std::invalid_argument("a descriptor block has 64 bytes (or the descriptor's 60), not " +
                                std::to_string(bytes.size()));
  }
  return FrameDescriptorFromBlock(reinterpret_cast<const uint8_t*>(bytes.data()));
}

FrameDescriptor DescriptorFromFields(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t sampling,
                                     int32_t quantSelector) {
  // Value initialisation zeroes the fields not given here, the reserved ones included.
  // SameStreamFields compares those, so without it two descriptors built from equal arguments
  // could differ.
  FrameDescriptor d{};
  d.size = sizeof d;
  d.width = width;
  d.height = height;
  d.bitsPerPixel = bitsPerPixel;
  d.samplingCode = sampling;
  d.quantSelector = quantSelector;
  return d;
}

// The 64-byte block of a descriptor: its fifteen fields little-endian, then zeros.
py::bytes BlockOf(const FrameDescriptor& d) {
  uint32_t fields[15];
  // Copying the struct as fifteen words relies on FrameDescriptor starting with exactly 60 bytes
  // of 32-bit fields without gaps. A field added or resized there has to be followed here.
  std::memcpy(fields, &d, sizeof fields);
  std::string block(media::kDescriptorBlockBytes, '\0');
  for (int i = 0; i < 15; ++i) {
    // Shifting takes the low byte first whatever the host's byte order: a field of 1920 (0x780) is
    // stored as 80 07 00 00. The last index written is 4 * 14 + 3 = 59, which leaves bytes 60 to
    // 63 zero.
    for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<char>(fields[i] >> (8 * b));
  }
  return py::bytes(block);
}

std::string DescriptorRepr(const FrameDescriptor& d) {
  return "txw2.Descriptor(width=" + std::to_string(d.width) + ", height=" + std::to_string(d.height) +
         ", bits_per_pixel=" + std::to_string(d.bitsPerPixel) + ", sampling=" + std::to_string(d.samplingCode) +
         ", quant_selector=" + std::to_string(d.quantSelector) + ")";
}

// The size field is left out, so descriptors that differ only there are equal. The reserved fields
// do count, although __repr__ does not show them: two descriptors can print alike and still be
// unequal.
bool SameStreamFields(const FrameDescriptor& a, const FrameDescriptor& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.samplingCode == b.samplingCode && a.quantSelector == b.quantSelector && a.reserved1 == b.reserved1 &&
         a.reserved2 == b.reserved2 && a.reserved3 == b.reserved3 && a.reserved11 == b.reserved11 &&
         a.reserved12 == b.reserved12;
}

// More threads than any machine has cores gain nothing and cost a thread each.
constexpr int32_t kMaxThreads = 1024;

// None is passed on as 0, the value that asks ThreadsFor to choose. An explicit 0 from Python is
// refused by the range test and cannot be mistaken for it.
int32_t CheckedThreads(const std::optional<int32_t>& threads) {
  if (threads && (*threads < 1 || *threads > kMaxThreads)) {
    throw std::invalid_argument("threads must be 1 to " + std::to_string(kMaxThreads) +
                                " (or None: one per processor)");
  }
  return binding::ThreadsFor(threads.value_or(0));
}

py::array DecodeRawFrame(const py::buffer& data, const FrameDescriptor& descriptor, std::optional<int32_t> threads,
                         int32_t reduce, const Region& region, std::optional<int32_t> layers) {
  // The buffer view lasts until the function returns, so info.ptr stays valid while DecodeArray
  // runs without the interpreter lock; a bytearray, for example, cannot be resized while it is
  // exported.
  const py::buffer_info info = data.request();
  // The dimension test comes before strides[0], which a zero-dimensional buffer does not have. The
  // stride test turns away views with gaps, such as memoryview(b)[::2] with its stride of 2,
  // because the decoder reads the bytes straight through.
  if (info.itemsize != 1 || info.ndim != 1 || info.strides[0] != 1) {
    throw std::invalid_argument("a frame is a contiguous buffer of bytes (bytes, bytearray, memoryview, uint8 array)");
  }
  const size_t length = static_cast<size_t>(info.size);
  if (length > UINT32_MAX) throw std::invalid_argument("a frame is at most 4 GiB - 1 bytes");
  const DecodeScope scope = ScopeOf(reduce, region, layers);
  const FrameDescriptor d = binding::DecodingDescriptor(descriptor, length);
  const PictureShape shape = CheckedShape(d, scope, "");
  // This lender belongs to one call, so its lock is always free, and any pool it makes goes away
  // with it. A Stream keeps its lender and reuses the pool from frame to frame.
  Lender lender(CheckedThreads(threads));
  return DecodeArray(static_cast<const uint8_t*>(info.ptr), length, d, scope, shape, &lender, "the frame ");
}

// A stream open for decoding: its frames, their descriptor and scope, and
// the threads lent to each decode.
class Stream {
 public:
  // The thread count is checked in the initialiser list, before the file is touched. The body then
  // goes from file to descriptor to scope to shape, each step using the one before. A constructor
  // that returns leaves a stream whose shape has already been accepted.
  Stream(const std::string& path, std::optional<int32_t> threads, int32_t reduce, const Region& region,
         std::optional<int32_t> layers)
      : lender_(CheckedThreads(threads)) {
    std::string error;
    {
      py::gil_scoped_release released;
      frames_ = binding::AviFrames::Open(path, &error);
    }
    if (!frames_) throw std::invalid_argument(error);
    descriptor_ = FrameDescriptorFromBlock(frames_->format().descriptor.data());
    scope_ = ScopeOf(reduce, region, layers);
    try {
      // No frame has been read yet, so the length given is 0; Decode builds the descriptor again
      // with the real length of each frame. The shape is worked out once here and serves every
      // frame of the stream.
      shape_ = CheckedShape(binding::DecodingDescriptor(descriptor_, 0), scope_, frames_->name() + ": ");
    } catch (const DecodeFailure& failure) {
      // A descriptor block without a picture: the file is not a stream to decode.
      throw std::invalid_argument(failure.what());
    }
  }

  int64_t Count() {
    std::string error;
    int64_t count;
    {
      py::gil_scoped_release released;
      count = frames_->Count(&error);
    }
    // Success is told by the error text, not by the count, so a count of 0 with no text is a valid
    // empty stream.
    if (!error.empty()) throw ReadFailure(frames_->name() + ": " + error);
    return count;
  }

  // Frame `index`'s bytes. OSError for a frame the container announces that
  // the file does not hold, or a read failure; IndexError past the end.
  binding::FrameBytes Frame(int64_t index) {
    // Every way to a frame's bytes from Python passes through here, so FrameData and Decode raise
    // the same exceptions. The returned holder is never null.
    std::string error;
    binding::FrameBytes frame;
    {
      py::gil_scoped_release released;
      frame = frames_->Frame(index, &error);
    }
    if (frame) return frame;
    if (!error.empty()) throw ReadFailure(frames_->name() + ": " + error);
    const int64_t announced = frames_->format().frameCount;
    // For a header announcing 100 frames over a file that holds 97, frame 98 gives OSError with
    // "ends after 97 of the 100", while frame 100 gives IndexError. A negative index also falls
    // through to IndexError, as Python's counting from the end is not done here.
    if (index >= 0 && index < announced) {
      const int64_t held = Held();
      throw ReadFailure(frames_->name() + ": the stream ends after " + std::to_string(held) + " of the " +
                        std::to_string(announced) + " frames its header announces; frame " + std::to_string(index) +
                        " could not be read");
    }
    throw py::index_error("frame " + std::to_string(index) + " is past the end of " + frames_->name());
  }

  py::bytes FrameData(int64_t index) {
    binding::FrameBytes frame = Frame(index);
    // py::bytes copies the data, so the Python object does not depend on the holder, which is
    // released on return.
    return py::bytes(reinterpret_cast<const char*>(frame->data()), frame->size());
  }

  py::array Decode(int64_t index) {
    binding::FrameBytes frame = Frame(index);
    // The frame length has to fit in 32 bits, the bound DecodeRawFrame also sets. Here it raises
    // OSError instead of ValueError, since the length comes from the file and not from an
    // argument.
    if (frame->size() > UINT32_MAX)
      throw ReadFailure(frames_->name() + ": frame " + std::to_string(index) + " is over 4 GiB");
    const FrameDescriptor d = binding::DecodingDescriptor(descriptor_, frame->size());
    return DecodeArray(frame->data(), frame->size(), d, scope_, shape_, &lender_,
                       frames_->name() + ": frame " + std::to_string(index) + " ");
  }

  // Fetches from frame 0 until the first one that cannot be had, so frames behind a gap are not
  // counted. The cost grows with the stream, which is why Frame calls it only to word a failure.
  int64_t Held() {
    std::string ignored;
    int64_t held = 0;
    while (frames_->Frame(held, &ignored)) ++held;
    return held;
  }

  const FrameDescriptor& descriptor() const { return descriptor_; }
  const PictureShape& shape() const { return shape_; }
  const media::StreamFormat& format() const { return frames_->format(); }
  int64_t CutFrame() { return frames_->CutFrame(); }
  int32_t threads() const { return lender_.threads(); }

 private:
  std::unique_ptr<binding::AviFrames> frames_;
  FrameDescriptor descriptor_{};
  DecodeScope scope_;
  PictureShape shape_;
  Lender lender_;
};

// Decoded frames into a rawvideo NUT file, as txw2dec writes them: the
// picture's size and depth, one packet per frame with its stream index as
// time stamp. The file gets its name when closed; unclosed, it is removed.
class NutWriter {
 public:
  NutWriter(const std::string& path, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rateNumerator,
            int32_t rateDenominator)
      : path_(path) {
    format_.width = width;
    format_.height = height;
    format_.bitsPerPixel = bitsPerPixel;
    format_.rateNumerator = rateNumerator;
    format_.rateDenominator = rateDenominator;
    // All arguments are judged before the output is opened, so a refused call creates no file. A
    // frame size of 0 bytes from RawVideoFrameBytes marks a depth or size it cannot lay out.
    if (width < 1 || height < 1 || rateNumerator < 1 || rateDenominator < 1 ||
        media::RawVideoFrameBytes(format_) == 0) {
      throw std::invalid_argument(
          "a NUT stream needs a picture size, a positive frame rate and a depth of 1-8, 12, "
          "16 or 24 bits, not " +
          std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(bitsPerPixel) + " bits");
    }
    std::string error;
    if (!file_.Open(path, &error)) throw ReadFailure(error);
    // The callback captures this, so the object must stay at one address while the writer lives.
    // file_ is declared before writer_ and is thus destroyed after it, which keeps the callback's
    // target alive to the end.
    writer_ = media::RawVideoWriter::Create(
        [this](const uint8_t* data, size_t size) { return file_.Write(data, size); }, format_, &error);
    if (!writer_) throw ReadFailure(path + ": " + error);
  }

  void Write(const py::array& picture, int64_t index) {
    if (!writer_) throw std::invalid_argument(path_ + ": the NUT stream is closed");
    // Depths of 12 and 16 bits take uint16 samples, 24 takes three uint8 per pixel, and 1 to 8
    // bits take one uint8 each. These are the forms DecodeArray returns.
    const bool wide = format_.bitsPerPixel == 12 || format_.bitsPerPixel == 16;
    const bool colour = format_.bitsPerPixel == 24;
    const py::ssize_t expected = colour ? 3 : 1;
    // The type test compares the dtype and converts nothing: a float or int64 array is refused,
    // not rounded into samples.
    const bool typed =
        wide ? py::isinstance<py::array_t<uint16_t>>(picture) : py::isinstance<py::array_t<uint8_t>>(picture);
    // The number of axes is compared first because shape(i) throws for an axis the array lacks.
    const bool shaped = picture.ndim() == (colour ? 3 : 2) && picture.shape(0) == format_.height &&
                        picture.shape(1) == format_.width && (!colour || picture.shape(2) == expected);
    if (!typed || !shaped) {
      throw std::invalid_argument(path_ + ": a frame of this stream is a " + std::to_string(format_.height) + " x " +
                                  std::to_string(format_.width) + (colour ? " x 3" : "") +
                                  (wide ? " uint16" : " uint8") + " array");
    }
    // A transposed or sliced array is copied into packed row order here, while an array already
    // packed is used as it is. The local reference keeps the samples alive once the interpreter
    // lock is released.
    const py::array contiguous = py::array::ensure(picture, py::array::c_style);
    std::string error;
    bool written;
    {
      py::gil_scoped_release released;
      written = writer_->WriteFrame(static_cast<const uint8_t*>(contiguous.data()), index, &error);
    }
    if (!written) throw ReadFailure(path_ + ": " + error);
  }

  void Close() {
    // A second close does nothing. The writer is reset below before any throw, so after a failed
    // close too, another close returns quietly and Write reports the stream as closed.
    if (!writer_) return;
    std::string error;
    // The stream must be finished before the file is committed, because Commit is what gives the
    // file its name. When finishing fails the file is abandoned, so no incomplete output appears
    // under that name.
    bool done = writer_->Finish(&error);
    writer_.reset();
    if (!done) {
      file_.Abandon();
      throw ReadFailure(path_ + ": " + error);
    }
    if (!file_.Commit(&error)) throw ReadFailure(error);
  }

 private:
  std::string path_;
  media::RawVideoFormat format_;
  media::OutputFile file_;
  std::unique_ptr<media::RawVideoWriter> writer_;
};

// An exception of any other type leaves through the rethrow, and pybind11 passes it to the
// translators registered earlier. Without this function both failures would arrive as
// RuntimeError, their common base being std::runtime_error.
void TranslateErrors(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const DecodeFailure& failure) {
    // The call returns a new reference, which the stolen object releases at the end. The instance
    // is built by hand, not with PyErr_SetString, because code and name have to be set on it
    // before it is raised.
    py::object instance = py::reinterpret_steal<py::object>(PyObject_CallFunction(g_decodeError, "s", failure.what()));
    if (!instance) return;  // the call set its own error
    instance.attr("code") = failure.code;
    instance.attr("name") = ResultCodeName(failure.code);
    PyErr_SetObject(g_decodeError, instance.ptr());
  } catch (const ReadFailure& failure) {
    PyErr_SetString(PyExc_OSError, failure.what());
  }
}

}  // namespace

void Bind(py::module_& m) {
  m.doc() = "Native part of txw2: descriptors, frame decodes into numpy arrays, AVI streams, NUT output.";
  // The reference returned here stays with the global. add_object takes one of its own for the
  // module, so deleting the module attribute does not invalidate g_decodeError.
  g_decodeError = PyErr_NewExceptionWithDoc(
      "txw2.DecodeError",
      "A frame the decoder refused. `code` is the decoder's result code (negative), `name` its name "
      "(\"DEC_ERR_DATA\").",
      PyExc_Exception, nullptr);
  if (g_decodeError == nullptr) throw py::error_already_set();
  // These class attributes are defaults: a DecodeError raised from Python code still has code and
  // name, both None, while TranslateErrors overrides them on the instance.
  PyObject_SetAttrString(g_decodeError, "code", Py_None);
  PyObject_SetAttrString(g_decodeError, "name", Py_None);
  m.add_object("DecodeError", py::handle(g_decodeError));
  py::register_exception_translator(TranslateErrors);

  for (int32_t code :
       {DEC_OK, DEC_ERR_SAMPLING, DEC_ERR_DATA, DEC_ERR_PARAM, DEC_ERR_MARKER, DEC_ERR_MEMORY, DEC_ERR_SCOPE}) {
    // The attribute's name comes from the same function that result_code_name and DecodeError.name
    // use, so the three always agree.
    m.attr(ResultCodeName(code)) = code;
  }
  m.def(
      "result_code_name", [](int32_t code) { return std::string(ResultCodeName(code)); }, py::arg("code"),
      "The name of a decoder result code (\"DEC_ERR_DATA\"), or \"failure\" for a value that is none.");
  m.attr("codec_version") = CodecVersion();

  py::class_<FrameDescriptor>(m, "Descriptor",
                              "What a stream's frames do not say about themselves: picture size, depth, chroma "
                              "sampling, quantisation selector.")
      .def(py::init(&DescriptorFromBytes), py::arg("block"),
           "From a stream's 64-byte descriptor block (or the descriptor's 60 bytes).")
      .def(py::init(&DescriptorFromFields), py::kw_only(), py::arg("width"), py::arg("height"),
           py::arg("bits_per_pixel") = 24, py::arg("sampling") = kSampling444, py::arg("quant_selector") = 0,
           "From its fields: bits_per_pixel 24 for colour, else one grey component of that depth; sampling "
           "111111, 112222 or 114444.")
      .def_property_readonly("width", [](const FrameDescriptor& d) { return d.width; })
      .def_property_readonly("height", [](const FrameDescriptor& d) { return d.height; })
      .def_property_readonly("bits_per_pixel", [](const FrameDescriptor& d) { return d.bitsPerPixel; })
      .def_property_readonly("sampling", [](const FrameDescriptor& d) { return d.samplingCode; })
      .def_property_readonly("quant_selector", [](const FrameDescriptor& d) { return d.quantSelector; })
      .def("to_bytes", &BlockOf, "The 64-byte descriptor block (as a stream carries it).")
      .def("__repr__", &DescriptorRepr)
      .def(
          "__eq__", [](const FrameDescriptor& a, const FrameDescriptor& b) { return SameStreamFields(a, b); },
          py::is_operator())
      .def("__hash__",
           [](const FrameDescriptor& d) {
             // The hash covers five of the fields that __eq__ compares, so equal descriptors have
             // equal hashes. Those differing only in reserved fields collide, and __eq__ then
             // separates them. A field hashed here must also be compared there.
             return py::hash(py::make_tuple(d.width, d.height, d.bitsPerPixel, d.samplingCode, d.quantSelector));
           })
      .def(py::pickle([](const FrameDescriptor& d) { return BlockOf(d); },
                      [](const py::bytes& block) { return DescriptorFromBytes(block); }));

  // Descriptor is registered before this function and _Stream so that the signatures pybind11
  // generates can show its Python name.
  m.def("decode_frame", &DecodeRawFrame, py::arg("data"), py::arg("descriptor"), py::kw_only(),
        py::arg("threads") = py::none(), py::arg("reduce") = 0, py::arg("region") = py::none(),
        py::arg("layers") = py::none(), "Decodes one compressed frame into a numpy array (see txw2.decode_frame).");

  // The constructor arguments have no defaults here, so the Python caller has to pass each one,
  // None included. The descriptor property returns by value, which gives Python its own copy that
  // outlives the stream.
  py::class_<Stream>(m, "_Stream")
      .def(py::init<const std::string&, std::optional<int32_t>, int32_t, const Region&, std::optional<int32_t>>(),
           py::arg("path"), py::arg("threads"), py::arg("reduce"), py::arg("region"), py::arg("layers"))
      .def("count", &Stream::Count)
      .def("decode", &Stream::Decode, py::arg("index"))
      .def("frame_data", &Stream::FrameData, py::arg("index"))
      .def("cut_frame", &Stream::CutFrame)
      .def_property_readonly("descriptor", [](const Stream& s) { return s.descriptor(); })
      .def_property_readonly("width", [](const Stream& s) { return s.shape().width; })
      .def_property_readonly("height", [](const Stream& s) { return s.shape().height; })
      .def_property_readonly("threads", &Stream::threads)
      .def_property_readonly("announced", [](const Stream& s) { return s.format().frameCount; })
      .def_property_readonly(
          "rate", [](const Stream& s) { return py::make_tuple(s.format().rateNumerator, s.format().rateDenominator); })
      .def_property_readonly("container_size",
                             [](const Stream& s) { return py::make_tuple(s.format().width, s.format().height); });

  // Python has to call close to keep the output: dropping the object without it discards the file.
  py::class_<NutWriter>(m, "_NutWriter")
      .def(py::init<const std::string&, int32_t, int32_t, int32_t, int32_t, int32_t>(), py::arg("path"),
           py::arg("width"), py::arg("height"), py::arg("bits_per_pixel"), py::arg("rate_numerator"),
           py::arg("rate_denominator"))
      .def("write", &NutWriter::Write, py::arg("picture"), py::arg("index"))
      .def("close", &NutWriter::Close);
}

}  // namespace txw2::py_module

// The name given here becomes the init function PyInit__txw2 and must match the built extension's
// file name, or the import fails.
PYBIND11_MODULE(_txw2, m) { txw2::py_module::Bind(m); }
