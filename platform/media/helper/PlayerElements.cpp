#include "platform/media/helper/PlayerElements.h"

#include <algorithm>
#include <iterator>

namespace media::helper {
namespace {

constexpr std::string_view kFirstReaders[] = {
    "qtdemux",  // mp4, 3gp, mov, m4a
    "avidemux",
    "asfdemux",  // wma, wmv
    "rmdemux",  // rm, rmvb
    "mpegpsdemux",  // mpg, mpeg
    "dvdemux",  // raw DV, as camcorders write it (.dv)
    "oggdemux",
    "id3demux",  // tags before an mp3
    "apedemux",  // tags after an mp3
    "mpegaudioparse",  // a plain mp3
};

constexpr std::string_view kStreamElements[] = {
    // Parsers.
    "h264parse",
    "h265parse",
    "h263parse",
    "mpeg4videoparse",
    "mpegvideoparse",
    "aacparse",
    "mpegaudioparse",
    "amrparse",
    "ac3parse",
    // Video decoders: H.264, H.265 (HEVC, most phone cameras' default), MPEG-4 part 2 and its
    // Microsoft forms, MPEG-1 and -2, H.263 (3gp), Windows Media, RealVideo, Theora, Motion JPEG
    // (camera MOV and AVI files), ProRes (phones' professional mode), DV (camcorders).
    "avdec_h264",
    "avdec_h265",
    "avdec_mpeg4",
    "avdec_msmpeg4",
    "avdec_msmpeg4v2",
    "avdec_mpeg2video",
    "mpeg2dec",
    "avdec_h263",
    "avdec_h263p",
    "avdec_wmv1",
    "avdec_wmv2",
    "avdec_wmv3",
    "avdec_vc1",
    "avdec_rv10",
    "avdec_rv20",
    "avdec_rv30",
    "avdec_rv40",
    "theoradec",
    "jpegdec",
    "avdec_mjpeg",
    "avdec_prores",
    "avdec_dvvideo",
    // Sound decoders: AAC, MPEG audio layers 1 to 3, AMR (3gp), Windows Media Audio, RealAudio
    // (Cook, the 14.4 and 28.8 codecs, Sipro, ATRAC3, and AC-3 as "dnet"), Vorbis, Apple
    // Lossless, and the A-law, µ-law and ADPCM tracks of AVI and QuickTime files.
    "avdec_aac",
    "avdec_aac_latm",
    "mpg123audiodec",
    "avdec_mp3",
    "avdec_mp3float",
    "avdec_mp2float",
    "avdec_mp1float",
    "amrnbdec",
    "amrwbdec",
    "avdec_amrnb",
    "avdec_amrwb",
    "avdec_wmav1",
    "avdec_wmav2",
    "avdec_wmapro",
    "avdec_cook",
    "avdec_real_144",
    "avdec_real_288",
    "avdec_sipr",
    "avdec_atrac3",
    "a52dec",
    "avdec_ac3",
    "vorbisdec",
    "avdec_alac",
    "alawdec",
    "mulawdec",
    "avdec_adpcm_ima_wav",
    "avdec_adpcm_ima_qt",
    "avdec_adpcm_ms",
};

bool contains(std::span<const std::string_view> list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool isPlayerElement(std::string_view factory, ElementPlace place)
{
    return contains(
        place == ElementPlace::FirstReader ? firstReaderElements() : streamElements(), factory);
}

std::span<const std::string_view> firstReaderElements()
{
    return kFirstReaders;
}

std::span<const std::string_view> streamElements()
{
    return kStreamElements;
}

}  // namespace media::helper
