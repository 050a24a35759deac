// How many writers a conversion uses when -j does not say: the processors this process may run on
// (its CPU affinity, which a scheduler such as Slurm narrows to a task's share), at most 8, past
// which more writers of one file system gain little; more when the work is the processors'.
#pragma once

namespace cli {

inline constexpr int kDefaultWorkersCap = 8;
inline constexpr int kDecodingWorkersCap = 16;
inline constexpr int kMaxWorkers = 64;  // the most -j accepts

// With `hashing` (a checksum asked for) each writer also hashes every byte it writes, work for the
// processors rather than for the file system: then every processor this process may use, up to
// kMaxWorkers. With `decoding`, each worker decodes, converts and writes the pictures of codecs
// whose pictures stand alone (the decoding is most of a frame's work): every processor, but at
// most kDecodingWorkersCap, hashed or not, since each worker holds a decoder of its own, a picture
// as decoded and one as written (about 25 MB at 1080p).
int DefaultWorkers(bool hashing = false, bool decoding = false);

}  // namespace cli
