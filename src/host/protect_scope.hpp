#pragma once
// Makes a few bytes of host code writable for one scope and puts the old
// protection back when the scope ends, so every change is paired.

#include <cstddef>
#include <cstdint>

#include "host/os.hpp"

namespace host {

class ProtectScope {
 public:
  ProtectScope(void* address, std::size_t size)
      : address_(address), size_(size), granted_(os::MakeWritable(address, size, oldProtection_)) {}
  ~ProtectScope() {
    if (granted_) os::RestoreProtection(address_, size_, oldProtection_);
  }
  ProtectScope(const ProtectScope&) = delete;
  ProtectScope& operator=(const ProtectScope&) = delete;

  bool Granted() const { return granted_; }

 private:
  void* address_;
  std::size_t size_;
  std::uint32_t oldProtection_ = 0;
  bool granted_;
};

}  // namespace host
