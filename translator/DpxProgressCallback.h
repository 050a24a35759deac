// How a translator learns of a cancel and reports progress. A callback that can only answer
// isCanceled derives from CancelQuery alone and receives no progress.
#pragma once

#include <cstdint>
#include <string>

class CancelQuery {
 public:
  virtual ~CancelQuery() = default;
  virtual bool isCanceled() = 0;
};

class DpxProgressCallback : public CancelQuery {
 public:
  virtual void updateFileName(const std::string& name) = 0;
  virtual void updateFileCount(std::int32_t n, std::int32_t total) = 0;
  virtual void updateDpxCount(std::int32_t done, std::int32_t total) = 0;
};
