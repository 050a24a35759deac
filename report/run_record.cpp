#include "report/run_record.h"

namespace report {

std::int64_t RunRecord::frames() const {
  std::int64_t n = 0;
  for (const MovieRecord& m : movies) n += m.verify ? m.verify->framesChecked : m.filesWritten + m.filesKept;
  return n;
}

std::uint64_t RunRecord::bytes() const {
  std::uint64_t n = 0;
  for (const MovieRecord& m : movies) n += m.bytesWritten + m.bytesKept;
  return n;
}

}  // namespace report
