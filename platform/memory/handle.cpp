/*
 * Allocates and resizes handle blocks and records outcomes per thread, for MemError() to return.
 * HandleBlock itself only returns its errors; the C-style calls around it check their arguments
 * and store the result with setMemError. MemError() must therefore be read before the next such
 * call on the same thread overwrites it.
 */
#include "platform/memory/handle.h"

#include <cstring>
#include <new>

namespace qt {
namespace {
// The Memory Manager keeps its last error per thread, as the platform does.
thread_local OSErr t_memError = noErr;

OSErr setMemError(OSErr e) {
  t_memError = e;
  return e;
}
}  // namespace

OSErr HandleBlock::resize(std::size_t n) {
  if (n <= capacity_) {
    // Shrinking keeps the room: a block cut from 100 bytes to 10 can grow back to 100 without
    // moving, even while locked.
    size_ = n;
    return noErr;
  }
  if (locked()) return memLockedErr;
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[n]);
  if (!grown) return memFullErr;
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  size_ = capacity_ = n;
  return noErr;
}

OSErr HandleBlock::resizeClear(std::size_t n) {
  const std::size_t old = size_;
  const OSErr e = resize(n);
  // Room kept from a larger size still holds old bytes, so the gained part is cleared even when
  // nothing was allocated.
  if (e == noErr && n > old) std::memset(bytes_.get() + old, 0, n - old);
  return e;
}

static OwnedHandle makeHandle(Size byteCount, bool clear) {
  if (byteCount < 0) {
    setMemError(paramErr);
    return nullptr;
  }
  OwnedHandle h(new (std::nothrow) HandleBlock());
  if (!h) {
    setMemError(memFullErr);
    return nullptr;
  }
  const OSErr e = clear ? h->resizeClear(static_cast<std::size_t>(byteCount))
                        : h->resize(static_cast<std::size_t>(byteCount));
  // On failure h frees the empty block on return.
  if (setMemError(e) != noErr) return nullptr;
  return h;
}

OwnedHandle NewHandle(Size byteCount) { return makeHandle(byteCount, false); }
OwnedHandle NewHandleClear(Size byteCount) { return makeHandle(byteCount, true); }

void DisposeHandle(OwnedHandle& h) {
  h.reset();
  setMemError(noErr);
}

Size GetHandleSize(Handle h) {
  if (!h) {
    setMemError(nilHandleErr);
    return 0;
  }
  setMemError(noErr);
  return static_cast<Size>(h->size());
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h) {
    setMemError(nilHandleErr);
    return;
  }
  if (newSize < 0) {
    setMemError(paramErr);
    return;
  }
  setMemError(h->resize(static_cast<std::size_t>(newSize)));
}

void HLock(Handle h) {
  if (h) h->lock();
  setMemError(h ? noErr : nilHandleErr);
}

void HUnlock(Handle h) {
  if (h) h->unlock();
  setMemError(h ? noErr : nilHandleErr);
}

OSErr MemError() { return t_memError; }

OwnedHandle NewHandleFromBytes(const void* bytes, std::size_t n) {
  OwnedHandle h = NewHandle(static_cast<Size>(n));
  // A new handle of zero bytes has nothing allocated and data() is null, so the copy is skipped.
  if (h && n > 0) std::memcpy(h->data(), bytes, n);
  return h;
}

}  // namespace qt
