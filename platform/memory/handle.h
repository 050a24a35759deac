// Memory handles: relocatable, resizable blocks that the C-style movie calls fill and read.
// A Handle is what the calls take and never owns; an OwnedHandle is the block itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qt {

using OSErr = std::int16_t;
using Size = long;

inline constexpr OSErr noErr = 0;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr nilHandleErr = -109;
inline constexpr OSErr memLockedErr = -117;

class HandleBlock {
 public:
  HandleBlock() = default;
  HandleBlock(const HandleBlock&) = delete;
  HandleBlock& operator=(const HandleBlock&) = delete;

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Grows or shrinks the block, keeping its leading bytes; bytes gained are not initialised.
  // A locked block cannot move, so it only grows within what it already has room for.
  OSErr resize(std::size_t n);
  // As resize, but bytes gained are zero.
  OSErr resizeClear(std::size_t n);

  void lock() { ++locks_; }
  void unlock() {
    if (locks_ > 0) --locks_;
  }
  bool locked() const { return locks_ > 0; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  int locks_ = 0;
};

using Handle = HandleBlock*;
using OwnedHandle = std::unique_ptr<HandleBlock>;

// Each call sets MemError(): noErr, or memFullErr when the block could not be had.
OwnedHandle NewHandle(Size byteCount);
OwnedHandle NewHandleClear(Size byteCount);
void DisposeHandle(OwnedHandle& h);
Size GetHandleSize(Handle h);          // 0 for a null handle
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
OSErr MemError();

// Keeps a handle's block locked for a scope, whatever way the scope is left.
class HandleLock {
 public:
  explicit HandleLock(Handle h) : h_(h) { HLock(h_); }
  ~HandleLock() { HUnlock(h_); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  Handle h_;
};

// A copy of bytes into a new handle; null (and MemError) when it cannot be made.
OwnedHandle NewHandleFromBytes(const void* bytes, std::size_t n);

}  // namespace qt
