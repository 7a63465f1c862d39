// SPDX-License-Identifier: BSD-2-Clause
// CMFDecXWAV: the sample flow. ProcessInput holds one compressed sample;
// ProcessOutput decodes it into the host's output sample under the transform
// lock and carries its time, duration and flags over.
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "support/frame_fit.h"
#include "support/trace.h"
#include "transform/guids.h"
#include "transform/mf_dec_xwav.h"

namespace txw2 {

HRESULT CMFDecXWAV::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) {
  AutoLock lock(&lock_);
  switch (message) {
    case MFT_MESSAGE_COMMAND_FLUSH:
      sample_.Reset();
      return S_OK;
    case MFT_MESSAGE_SET_D3D_MANAGER:
      return E_NOTIMPL;
    default:
      // Drain, begin and end of streaming, start and end of stream need no state:
      // at most one sample is held and the next ProcessOutput decodes it.
      return S_OK;
  }
}

HRESULT CMFDecXWAV::GetInputStatus(DWORD inputStream, DWORD* flags) {
  AutoLock lock(&lock_);
  Trace("GetInputStatus\n");
  if (flags == nullptr) return E_POINTER;
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  *flags = sample_ ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
  return S_OK;
}

HRESULT CMFDecXWAV::GetOutputStatus(DWORD* flags) {
  AutoLock lock(&lock_);
  Trace("GetOutputStatus\n");
  if (flags == nullptr) return E_POINTER;
  *flags = sample_ ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
  return S_OK;
}

HRESULT CMFDecXWAV::ProcessInput(DWORD inputStream, IMFSample* sample, DWORD flags) {
  AutoLock lock(&lock_);
  if (sample == nullptr) return E_POINTER;
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (flags != 0) return E_INVALIDARG;
  if (!inputType_ || !outputType_ || sample_) return MF_E_NOTACCEPTING;
  DWORD bufferCount = 0;
  HRESULT hr = sample->GetBufferCount(&bufferCount);
  if (FAILED(hr)) return hr;
  if (bufferCount == 0) return E_FAIL;
  sample_ = ComRef<IMFSample>::Share(sample);
  return S_OK;
}

HRESULT CMFDecXWAV::ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
  AutoLock lock(&lock_);
  if (flags != 0) return E_INVALIDARG;
  if (buffers == nullptr || status == nullptr) return E_POINTER;
  if (bufferCount != 1) return E_INVALIDARG;
  IMFSample* output = buffers[0].pSample;
  if (output == nullptr) return E_INVALIDARG;
  if (!sample_) return MF_E_TRANSFORM_NEED_MORE_INPUT;

  ComRef<IMFMediaBuffer> inputBuffer, outputBuffer;
  HRESULT hr = sample_->ConvertToContiguousBuffer(inputBuffer.Receive());
  if (SUCCEEDED(hr)) hr = output->ConvertToContiguousBuffer(outputBuffer.Receive());
  if (SUCCEEDED(hr)) {
    // An output buffer that cannot take the whole frame is refused before
    // anything is written; the sample stays held for a larger buffer.
    DWORD capacity = 0;
    hr = outputBuffer->GetMaxLength(&capacity);
    if (SUCCEEDED(hr) && capacity < outputFrameSize_) return MF_E_BUFFERTOOSMALL;
  }
  int32_t decodeResult = kSampleNotDecoded;
  if (SUCCEEDED(hr)) hr = DecodeStep(inputBuffer.Get(), outputBuffer.Get(), &decodeResult);
  if (SUCCEEDED(hr)) {
    buffers[0].dwStatus = 0;
    *status = 0;
    hr = CopySampleData(sample_.Get(), output);
  }
  // The frame's own decode result rides on the output sample under a key of
  // ours; a host that does not ask for it sees the sample as before, and a
  // failure to attach it does not fail the frame.
  if (SUCCEEDED(hr)) output->SetUINT32(TXW2_SampleDecodeResult, static_cast<UINT32>(decodeResult));
  sample_.Reset();
  return hr;
}

// Decodes the frame in `input` into `output`. A frame that fails to decode is
// delivered all the same, with the full frame length; *decodeResult is the
// decode's result, or kSampleNotDecoded when no decode ran or it raised.
HRESULT CMFDecXWAV::DecodeStep(IMFMediaBuffer* input, IMFMediaBuffer* output, int32_t* decodeResult) {
  BYTE* inputData = nullptr;
  DWORD inputLength = 0;
  HRESULT hr = input->Lock(&inputData, nullptr, &inputLength);
  if (FAILED(hr)) return hr;
  BYTE* outputData = nullptr;
  DWORD outputCapacity = 0;
  hr = output->Lock(&outputData, &outputCapacity, nullptr);
  if (FAILED(hr)) {
    input->Unlock();
    return hr;
  }
  descriptor_.inputLength = inputLength;
  // The reference picture when the store asks for it, read per frame so that
  // a host may set it at any time.
  FrameDescriptor descriptor = descriptor_;
  if (ReferenceArithmeticAsked()) descriptor.simdLevel = 0;
  // The descriptor's picture comes from the format block and need not agree
  // with the negotiated frame size: decode only what fits the buffer.
  if (DescriptorFitsOutput(descriptor, outputCapacity)) {
    try {
      DecodeOptions options;
      options.taskRunner = DecodeRunner();  // none: the one-thread decode
      // Not passed on as the step's result; only attached to the sample.
      *decodeResult = DecodeFrameWith(inputData, outputData, &descriptor, options);
    } catch (...) {
      // A failure inside the decode does not leave the step.
    }
  }
  hr = output->SetCurrentLength(outputFrameSize_);
  input->Unlock();
  output->Unlock();
  return hr;
}

// Carries CleanPoint, Discontinuity, duration and time over, each only when the
// input sample has it.
HRESULT CMFDecXWAV::CopySampleData(IMFSample* input, IMFSample* output) {
  HRESULT hr = S_OK;
  UINT32 flag = 0;
  if (SUCCEEDED(input->GetUINT32(MFSampleExtension_CleanPoint, &flag))) {
    hr = output->SetUINT32(MFSampleExtension_CleanPoint, flag);
    if (FAILED(hr)) return hr;
  }
  if (SUCCEEDED(input->GetUINT32(MFSampleExtension_Discontinuity, &flag))) {
    hr = output->SetUINT32(MFSampleExtension_Discontinuity, flag);
    if (FAILED(hr)) return hr;
  }
  LONGLONG value = 0;
  if (SUCCEEDED(input->GetSampleDuration(&value))) hr = output->SetSampleDuration(value);
  if (SUCCEEDED(input->GetSampleTime(&value))) hr = output->SetSampleTime(value);
  return hr;
}

}  // namespace txw2
