// The top level of a movie file as other tools lay it out: the movie atom before or after the media
// data, 64-bit and to-the-end sizes, free/skip/wide and unknown atoms around them, a second movie
// atom, damage after the movie atom. Each layout is assembled from the same hand-made movie, with
// the chunk offsets pointing wherever its media data lands.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/quicktime/api/movies.h"
#include "tests/support/hostile_movie.h"

namespace fs = std::filesystem;
using hostile::Bytes;

namespace {

// Writes one hand-made movie to disk in twelve top-level arrangements and checks which of them
// open. Layout works in two passes over the piece list: the first adds up sizes to learn where the
// media data will land, the second emits the bytes with a movie atom built for that offset. The
// two passes must agree on the size of each piece, or the chunk offsets point at the wrong bytes.
// The test then reads three samples back through the public API, so a layout passes only if its
// offsets lead to the right data, not merely if it opens.
enum class Piece { ftyp, moov, moovToEnd, mdat, mdat64, mdatToEnd, free100, skip, wide, junkAtom, secondMoov, tail3 };

// Lays the pieces out in order; the movie's chunk offsets point into the first mdat piece.
Bytes Layout(const std::vector<Piece>& pieces) {
  hostile::HandMovie m;
  const Bytes payload = m.mdatPayload();
  // The movie atom holds the offset and may itself lie before the media data, so its length is
  // measured first with a dummy offset of 0. This relies on the atom having the same length for
  // the real offset.
  const std::size_t moovSize = m.moov(0).size();
  // Where the media data starts: the sizes of everything before it, and its own header.
  std::uint64_t dataStart = 0;
  for (Piece p : pieces) {
    bool found = false;
    switch (p) {
      case Piece::ftyp:
        // An 8-byte atom header plus the 12 payload bytes written in the second pass.
        dataStart += 20;
        break;
      case Piece::moov:
      case Piece::moovToEnd:
      case Piece::secondMoov:
        dataStart += moovSize;
        break;
      case Piece::mdat:
      case Piece::mdatToEnd:
        // Chunk offsets point at the payload, so the header is counted too: ftyp then mdat gives
        // 20 + 8 = 28.
        dataStart += 8, found = true;
        break;
      case Piece::mdat64:
        // The 64-bit form has a 16-byte header: a 32-bit size of 1, the type, then the real size
        // in 8 bytes. With ftyp and wide in front, the data starts at 20 + 8 + 16 = 44.
        dataStart += 16, found = true;
        break;
      case Piece::free100:
        dataStart += 100;
        break;
      case Piece::skip:
      case Piece::wide:
        dataStart += 8;
        break;
      case Piece::junkAtom:
        dataStart += 12;
        break;
      case Piece::tail3:
        dataStart += 3;
        break;
    }
    // The breaks above leave only the switch, so the flag is what ends the walk. Pieces behind the
    // first media data do not move it and must not be added.
    if (found) break;
  }
  const Bytes moov = m.moov(dataStart);
  Bytes out;
  for (Piece p : pieces) {
    switch (p) {
      case Piece::ftyp:
        hostile::append(out, hostile::atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '}));
        break;
      case Piece::moov:
        hostile::append(out, moov);
        break;
      case Piece::moovToEnd: {
        Bytes b = moov;
        // A size of 0 means the atom runs to the end of the file, so this piece belongs last in a
        // layout.
        hostile::put32At(b, 0, 0);
        hostile::append(out, b);
        break;
      }
      case Piece::secondMoov: {
        // The header is valid and the size is right, so the atom can be stepped over, while the
        // filler would not parse as a movie. That separates a reader that skips it from one that
        // reads it.
        Bytes b(moovSize, 0xA5);  // not a movie atom inside
        hostile::put32At(b, 0, static_cast<std::uint32_t>(moovSize));
        b[4] = 'm', b[5] = 'o', b[6] = 'o', b[7] = 'v';
        hostile::append(out, b);
        break;
      }
      case Piece::mdat:
        hostile::append(out, hostile::atom("mdat", payload));
        break;
      case Piece::mdatToEnd: {
        Bytes b = hostile::atom("mdat", payload);
        // As with the movie atom, size 0 claims the rest of the file, so nothing may follow this
        // piece.
        hostile::put32At(b, 0, 0);
        hostile::append(out, b);
        break;
      }
      case Piece::mdat64:
        hostile::be32(out, 1);
        out.insert(out.end(), {'m', 'd', 'a', 't'});
        // The 64-bit size counts its own 16-byte header as well as the payload.
        hostile::be64(out, 16 + payload.size());
        hostile::append(out, payload);
        break;
      case Piece::free100:
        // 92 zero bytes and the 8-byte header make the 100 counted in the first pass.
        hostile::append(out, hostile::atom("free", Bytes(92, 0)));
        break;
      case Piece::skip:
        hostile::append(out, hostile::atom("skip", Bytes{}));
        break;
      case Piece::wide:
        hostile::append(out, hostile::atom("wide", Bytes{}));
        break;
      case Piece::junkAtom:
        hostile::append(out, hostile::atom("junk", Bytes{1, 2, 3, 4}));
        break;
      case Piece::tail3:
        // Three bytes are too few for an 8-byte atom header, so the walk over the top level cannot
        // continue past them. Whether that matters depends on whether the movie atom was already
        // found.
        out.insert(out.end(), {0, 0, 7});
        break;
    }
  }
  return out;
}

struct LayoutCase {
  const char* name;
  std::vector<Piece> pieces;
  // When false, the test expects an error code, no movie and a non-empty error text.
  bool opens;
};

TEST(MovieReader, TopLevelLayouts) {
  using P = Piece;
  const std::vector<LayoutCase> cases = {
      {"moov first", {P::ftyp, P::moov, P::mdat}, true},
      {"moov last", {P::ftyp, P::mdat, P::moov}, true},
      {"no ftyp", {P::mdat, P::moov}, true},
      {"64-bit mdat before moov", {P::ftyp, P::wide, P::mdat64, P::moov}, true},
      {"64-bit mdat after moov", {P::ftyp, P::moov, P::mdat64}, true},
      {"mdat to the end", {P::ftyp, P::moov, P::free100, P::mdatToEnd}, true},
      {"moov to the end", {P::ftyp, P::mdat, P::moovToEnd}, true},
      {"free, skip, wide and unknown atoms",
       {P::ftyp, P::free100, P::skip, P::junkAtom, P::wide, P::mdat, P::junkAtom, P::moov, P::free100},
       true},
      {"a second moov is not read", {P::ftyp, P::mdat, P::moov, P::secondMoov}, true},
      {"damage after the moov", {P::ftyp, P::moov, P::mdat, P::tail3}, true},
      {"damage before the moov", {P::ftyp, P::mdat, P::tail3, P::moov}, false},
      {"no moov", {P::ftyp, P::free100, P::mdat}, false},
  };
  const fs::path dir = fs::path(MOV2DPX_BINARY_DIR) / "movie-reader-tmp";
  fs::create_directories(dir);
  // Built with the same defaults as the movie inside Layout, so its samples are the expected
  // bytes.
  const hostile::HandMovie reference;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name. The movie is local to the loop body and is released before
    // the next case overwrites the file.
    const std::string path = (dir / "layout.mov").string();
    ASSERT_TRUE(hostile::writeFile(path, Layout(c.pieces)));
    qt::OwnedMovie movie;
    const qt::OSErr e = qt::NewMovieFromFilePath(path, &movie);
    if (!c.opens) {
      EXPECT_NE(e, qt::noErr);
      EXPECT_FALSE(movie);
      EXPECT_FALSE(qt::GetMoviesErrorText().empty());
      // There is no movie to take tracks from after a failed open.
      continue;
    }
    ASSERT_EQ(e, qt::noErr) << qt::GetMoviesErrorText();
    ASSERT_EQ(qt::GetMovieTrackCount(movie.get()), 2);
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
    qt::OwnedHandle data = qt::NewHandle(0);
    // Asks for media times 0, 100 and 200, which must give samples 0, 1 and 2 in that order.
    for (int k = 0; k < 3; ++k) {
      long size = 0;
      ASSERT_EQ(qt::GetMediaSample(media, data.get(), 0, &size, k * 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                                   nullptr),
                qt::noErr)
          << qt::GetMoviesErrorText();
      // The handle is reused between samples, so only the number of bytes reported for this sample
      // is compared.
      EXPECT_EQ(Bytes(data->data(), data->data() + size), reference.samples[static_cast<std::size_t>(k)]);
    }
  }
}

}  // namespace
