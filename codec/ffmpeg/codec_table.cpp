#include "codec/ffmpeg/codec_table.h"

namespace codec::ffmpeg {
namespace {

// Packs a code with its first character in the highest byte: "avc1" becomes 0x61766331. The
// parameter takes exactly four characters and the closing NUL, so a code of another length does
// not compile; short ones are padded with a space, as in "raw ".
constexpr std::uint32_t Tag(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

constexpr CodecEntry kCodecs[] = {
    // ProRes 422 proxy, LT, standard, HQ; 4444 and 4444 XQ.
    {Tag("apco"), AV_CODEC_ID_PRORES, 0},
    {Tag("apcs"), AV_CODEC_ID_PRORES, 0},
    {Tag("apcn"), AV_CODEC_ID_PRORES, 0},
    {Tag("apch"), AV_CODEC_ID_PRORES, 0},
    {Tag("ap4h"), AV_CODEC_ID_PRORES, 0},
    {Tag("ap4x"), AV_CODEC_ID_PRORES, 0},
    // DNxHD and DNxHR.
    {Tag("AVdn"), AV_CODEC_ID_DNXHD, 0},
    {Tag("AVdh"), AV_CODEC_ID_DNXHD, 0},
    // Motion JPEG (photo JPEG, format A, Avid's, DigitalMedia's) and format B.
    {Tag("jpeg"), AV_CODEC_ID_MJPEG, 0},
    {Tag("mjpa"), AV_CODEC_ID_MJPEG, 0},
    {Tag("AVDJ"), AV_CODEC_ID_MJPEG, 0},
    {Tag("dmb1"), AV_CODEC_ID_MJPEG, 0},
    {Tag("mjpb"), AV_CODEC_ID_MJPEGB, 0},
    // H.264, HEVC and AV1, with their configuration records.
    {Tag("avc1"), AV_CODEC_ID_H264, Tag("avcC")},
    {Tag("avc3"), AV_CODEC_ID_H264, Tag("avcC")},
    {Tag("hvc1"), AV_CODEC_ID_HEVC, Tag("hvcC")},
    {Tag("hev1"), AV_CODEC_ID_HEVC, Tag("hvcC")},
    {Tag("av01"), AV_CODEC_ID_AV1, Tag("av1C")},
    // AVC-Intra (50 and 100 at the sizes and rates of each class, and Avid's): H.264 whose samples
    // carry their parameter sets, an avcC only sometimes.
    {Tag("ai5p"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai5q"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai52"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai53"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai55"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai56"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai1p"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai1q"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai12"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai13"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai15"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("ai16"), AV_CODEC_ID_H264, Tag("avcC"), false},
    {Tag("AVin"), AV_CODEC_ID_H264, Tag("avcC"), false},
    // MPEG-4 Part 2, its video object layer header in the esds; VP9 (its vpcC is for demuxers).
    {Tag("mp4v"), AV_CODEC_ID_MPEG4, Tag("esds")},
    {Tag("vp09"), AV_CODEC_ID_VP9, 0},
    // DV, DVCPRO, DVCPRO50 and DVCPRO HD.
    {Tag("dvc "), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvcp"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvpp"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dv5n"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dv5p"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvh5"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvh6"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvhp"), AV_CODEC_ID_DVVIDEO, 0},
    {Tag("dvhq"), AV_CODEC_ID_DVVIDEO, 0},
    // MPEG-2 (IMX).
    {Tag("m2v1"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx3n"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx3p"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx4n"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx4p"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx5n"), AV_CODEC_ID_MPEG2VIDEO, 0},
    {Tag("mx5p"), AV_CODEC_ID_MPEG2VIDEO, 0},
    // CineForm, Hap, QuickTime Animation, PNG and TIFF frames.
    {Tag("CFHD"), AV_CODEC_ID_CFHD, 0},
    {Tag("Hap1"), AV_CODEC_ID_HAP, 0},
    {Tag("Hap5"), AV_CODEC_ID_HAP, 0},
    {Tag("HapY"), AV_CODEC_ID_HAP, 0},
    {Tag("rle "), AV_CODEC_ID_QTRLE, 0},
    {Tag("png "), AV_CODEC_ID_PNG, 0, true, true},
    {Tag("tiff"), AV_CODEC_ID_TIFF, 0},
    // Uncompressed YCbCr and RGB.
    {Tag("v210"), AV_CODEC_ID_V210, 0},
    {Tag("v410"), AV_CODEC_ID_V410, 0},
    {Tag("v308"), AV_CODEC_ID_V308, 0},
    {Tag("v408"), AV_CODEC_ID_V408, 0},
    {Tag("2vuy"), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("yuv2"), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("yuvs"), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("raw "), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("b48r"), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("b64a"), AV_CODEC_ID_RAWVIDEO, 0},
    {Tag("r210"), AV_CODEC_ID_R210, 0},
    {Tag("r10k"), AV_CODEC_ID_R10K, 0},
    {Tag("R10k"), AV_CODEC_ID_R10K, 0},
};

}  // namespace

// Compares whole numbers, so case and trailing spaces count; that is why "r10k" and "R10k" each
// have a row.
std::optional<CodecEntry> FindCodec(std::uint32_t codecType) {
  for (const CodecEntry& e : kCodecs) {
    if (e.codecType == codecType) return e;
  }
  // A code without a row is an ordinary outcome, which the caller has to check for before using
  // the entry.
  return std::nullopt;
}

}  // namespace codec::ffmpeg
