/*
 * Adds one movie to the running totals, taking frames from the verify outcome when present.
 */
#include "report/run_record.h"

namespace report {

void RunTotals::add(const MovieRecord& m) {
  ++movies;
  moviesFailed += m.ok ? 0 : 1;
  frames += m.verify ? m.verify->framesChecked : m.filesWritten + m.filesKept;
  bytes += m.bytesWritten + m.bytesKept;
}

}  // namespace report
