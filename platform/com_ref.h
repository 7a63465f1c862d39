// SPDX-License-Identifier: BSD-2-Clause
// An owning reference to a COM object: releases what it holds.
#pragma once

#include <utility>

namespace txw2 {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns.
  explicit ComRef(T* owned) : object_(owned) {}
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { Reset(); }

  // Shares `object` (takes a new reference).
  static ComRef Share(T* object) {
    if (object) object->AddRef();
    return ComRef(object);
  }

  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  // Releases the current object and hands out the slot for an out parameter.
  T** Receive() {
    Reset();
    return &object_;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(object_, nullptr); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace txw2
