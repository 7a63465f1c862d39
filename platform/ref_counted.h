// SPDX-License-Identifier: BSD-2-Clause
// The reference count of a heap-allocated COM object: it starts at 1 and the
// object deletes itself when Release takes it to 0.
#pragma once

#include <atomic>

#include "platform/com_base.h"

namespace txw2::platform {

template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace txw2::platform
