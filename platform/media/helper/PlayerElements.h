// The elements the player lets decodebin plug, by factory name: the demuxers, parsers and
// decoders of the kinds the player plays (mp3, mp4, 3gp, mov, wma, rm, rmvb, avi, mpg, mpeg, raw
// DV, and the Ogg, AAC and Motion JPEG they carry or stand beside), for the streams phones, cameras
// and common tools write in them. Debian's plug-in sets hold some 530 more that typefinding can
// reach (chiptune and tracker emulators, image and game formats, subtitle renderers), each a
// parser of strangers' bytes the player never needs. A video stream that none of these reads
// fails the file (LocalFileGuard), rather than leaving its sound to play alone.
//
// Where an element is plugged matters too. Right after the type finder (or a tag demuxer) only a
// container's demuxer or a plain sound stream's parser fits; a decoder there would read the file
// itself, so a picture under a video's name (a PNG, a JPEG) is never decoded, although a Motion
// JPEG track inside a MOV or an AVI is.
#pragma once

#include <span>
#include <string_view>

namespace media::helper {

enum class ElementPlace {
    FirstReader,  // reads the file's bytes: after typefind, id3demux or apedemux
    Stream,  // reads a stream a demuxer or a parser gave
};

[[nodiscard]] bool isPlayerElement(std::string_view factory, ElementPlace place);

// The lists themselves, for the tests.
[[nodiscard]] std::span<const std::string_view> firstReaderElements();
[[nodiscard]] std::span<const std::string_view> streamElements();

}  // namespace media::helper
