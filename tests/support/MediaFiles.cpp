/*
 * Makes media files in two ways: by running GStreamer pipelines described as text, and by
 * assembling the bytes in memory and writing them out. Pipeline descriptions are mostly joined
 * from a picture or tone source, an encoder and muxer, and a closing file sink; where two streams
 * meet, the muxer is named "mux" and both branches link to it by that name. Both ways return an
 * empty string on success and a reason otherwise. The two makers of MOV files around a crafted
 * picture combine them: they write a JPEG, feed it through a pipeline and delete it.
 */
#include "tests/support/MediaFiles.h"

#include <gst/gst.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <vector>

namespace testsupport {

std::string runPipeline(const std::string& description, int seconds)
{
    // GStreamer must be initialised before the description is parsed, and tests may call this many
    // times; call_once also makes concurrent first calls wait for the one that initialises.
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline and an error together, for a description it could
    // build only in part. That counts as failure here, so both have to be released.
    if (!pipeline || error) {
        std::string why = error ? error->message : "no pipeline";
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return why;
    }
    std::string why;
    // No early return: a pipeline that failed to start still needs the shutdown and the releases
    // below.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        why = "the pipeline did not start";
    GstBus* bus = gst_element_get_bus(pipeline);
    if (why.empty()) {
        // Waits for the end of the stream or an error, whichever comes first, and drops other
        // messages on the way. End of stream is posted once the sinks have received it, after the
        // muxer has had its chance to finish the file; stopping sooner could leave an index or
        // header incomplete. The timeout is in nanoseconds, so 60 seconds becomes 60 × GST_SECOND.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, seconds * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) {
            why = "the pipeline did not end";
        } else {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(message, &e, nullptr);
                why = e ? e->message : "error";
                if (e)
                    g_error_free(e);
            }
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes. This also stops
    // the streaming threads and closes the output file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

namespace {

// Start of a video branch, ending in a link so that the caller appends an encoder directly. The
// caps after the source fix size and rate, and the frame count then sets the length: 20 frames at
// the default rate of 10 last 2 seconds.
std::string bars(int frames, int width, int height, int rate = 10)
{
    return "videotestsrc num-buffers=" + std::to_string(frames)
        + " pattern=smpte ! video/x-raw,width=" + std::to_string(width) + ",height="
        + std::to_string(height) + ",framerate=" + std::to_string(rate) + "/1 ! videoconvert ! ";
}

// A sine tone of `seconds` in buffers of 10 ms.
std::string tone(double seconds)
{
    // 441 samples last 10 ms at 44,100 Hz, so a second takes 100 buffers: 2.5 seconds give 250.
    // The count is cut to a whole number, so lengths come in steps of 10 ms.
    return "audiotestsrc num-buffers=" + std::to_string(static_cast<int>(seconds * 100))
        + " samplesperbuffer=441 ! audioconvert ! ";
}

std::string into(const std::filesystem::path& path)
{
    // The quotes keep a path with spaces in it together as one property value.
    return " ! filesink location=\"" + path.string() + "\"";
}

}  // namespace

std::string makeAviVideo(const std::filesystem::path& path, int frames, int width, int height)
{
    return runPipeline(
        bars(frames, width, height) + "avenc_mpeg4 bitrate=2000000 ! avimux" + into(path));
}

// Pictures and tone get the same length: 4 seconds are 100 frames at 25 a second and 400 buffers
// of sound. The time allowed for encoding grows with the clip, from 60 seconds for clips of up to
// 30 seconds to 1,200 for one of 600.
std::string makeAviWithSound(const std::filesystem::path& path, int seconds, int width, int height)
{
    // Encoding takes a while for a long one: a 10-minute 720p clip about 6 minutes on one core.
    return runPipeline(bars(seconds * 25, width, height, 25) + "avenc_mpeg4 bitrate=2000000 ! mux. "
            + tone(seconds) + "lamemp3enc ! mux. avimux name=mux" + into(path),
        std::max(60, seconds * 2));
}

std::string makeMp4Video(const std::filesystem::path& path, int frames)
{
    return runPipeline(bars(frames, 320, 240) + "x264enc ! h264parse ! mp4mux" + into(path));
}

std::string makeWmaSound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "avenc_wmav2 ! asfmux" + into(path));
}

std::string makeMovWithSound(const std::filesystem::path& path, int frames)
{
    // Dividing by 10.0 matches the default frame rate of `bars` and keeps fractions: 25 frames get
    // 2.5 seconds of tone, where an integer division would give 2.
    return runPipeline(bars(frames, 320, 240) + "jpegenc ! mux. " + tone(frames / 10.0)
        + "avenc_aac ! mux. qtmux name=mux" + into(path));
}

std::string makeMovWithSoundPart(
    const std::filesystem::path& path, int frames, double soundSeconds, double soundFrom)
{
    // Timestamps are in nanoseconds: a start at 1.5 seconds becomes 1500000000. The integer
    // conversion keeps to_string from adding decimals. The offset moves the sound's timestamps
    // alone, so the pictures still start at 0.
    const std::string offset = std::to_string(static_cast<long long>(soundFrom * 1e9));
    return runPipeline(bars(frames, 320, 240) + "jpegenc ! mux. audiotestsrc num-buffers="
        + std::to_string(static_cast<int>(soundSeconds * 100))
        + " samplesperbuffer=441 timestamp-offset=" + offset
        + " ! audioconvert ! avenc_aac ! mux. qtmux name=mux" + into(path));
}

std::string makeMp4Sound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "avenc_aac ! mp4mux" + into(path));
}

std::string makeWavSound(const std::filesystem::path& path, double seconds)
{
    // At 8,000 Hz a 10 ms buffer holds 80 samples, and the caps keep that rate from being
    // negotiated away. Two seconds are 200 buffers, or 16,000 samples.
    return runPipeline("audiotestsrc num-buffers=" + std::to_string(static_cast<int>(seconds * 100))
        + " samplesperbuffer=80 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc"
        + into(path));
}

std::string makeMp3Sound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "lamemp3enc" + into(path));
}

std::string makeOggVideo(const std::filesystem::path& path, int frames)
{
    return runPipeline(bars(frames, 320, 240) + "theoraenc ! mux. " + tone(frames / 10.0)
        + "vorbisenc ! mux. oggmux name=mux" + into(path));
}

std::string makeMpegProgramStream(const std::filesystem::path& path, int frames)
{
    // MPEG-2 knows no 10 frames a second; libav's MPEG-2 encoder gives the muxers no stream
    // they take, mjpegtools' does. FFmpeg's muxer, as most mpg files are written: GStreamer's
    // own starts its clock references after the first picture, so its files seem to start
    // half a second in.
    return runPipeline(bars(frames, 320, 240, 25) + "mpeg2enc ! mux. " + tone(frames / 25.0)
        + "audioresample ! avenc_mp2 ! mpegaudioparse ! mux. avmux_mpeg name=mux" + into(path));
}

std::string makeRealMediaSound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds)
        + "audioresample ! audio/x-raw,rate=44100 ! avenc_ac3 ! avmux_rm" + into(path));
}

std::string make3gpVideo(const std::filesystem::path& path, int frames)
{
    // One sound buffer of 800 samples at 8,000 Hz lasts 100 ms, as long as one picture at 10 a
    // second. The same count therefore serves both sources and the streams end together.
    return runPipeline("videotestsrc pattern=smpte num-buffers=" + std::to_string(frames)
        + " ! video/x-raw,width=176,height=144,framerate=10/1 ! avenc_h263 ! mux. "
          "audiotestsrc num-buffers="
        + std::to_string(frames)
        + " samplesperbuffer=800 ! audio/x-raw,rate=8000,channels=1 ! "
          "amrnbenc ! mux. 3gppmux name=mux"
        + into(path));
}

std::string makeHevcVideo(const std::filesystem::path& path, int frames,
    const std::string& container, int width, int height)
{
    // Any `container` other than "mov" gives an MP4.
    return runPipeline(bars(frames, width, height) + "x265enc ! h265parse ! mux. "
        + tone(frames / 10.0) + "avenc_aac ! mux. " + (container == "mov" ? "qtmux" : "mp4mux")
        + " name=mux" + into(path));
}

std::string makeProResMov(const std::filesystem::path& path, int frames)
{
    return runPipeline(bars(frames, 320, 240) + "avenc_prores ! mux. " + tone(frames / 10.0)
        + "avenc_aac ! mux. qtmux name=mux" + into(path));
}

std::string makeDvAvi(const std::filesystem::path& path, int frames)
{
    // DV allows only fixed picture formats, so size, rate and pixel format are all set in the caps
    // instead of taken from the caller. With the pixel format set at the source, no converter is
    // needed before the encoder.
    return runPipeline("videotestsrc num-buffers=" + std::to_string(frames)
        + " pattern=smpte ! video/x-raw,width=720,height=576,framerate=25/1,format=I420 ! "
          "avenc_dvvideo ! avimux"
        + into(path));
}

std::string makeRawDv(const std::filesystem::path& path, int frames)
{
    return runPipeline("videotestsrc num-buffers=" + std::to_string(frames)
        + " pattern=smpte ! video/x-raw,width=720,height=576,framerate=25/1,format=I420 ! "
          "avenc_dvvideo"
        + into(path));
}

std::string makeAlacMov(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "avenc_alac ! qtmux" + into(path));
}

std::string makeVp8Avi(const std::filesystem::path& path, int frames)
{
    return runPipeline(bars(frames, 320, 240) + "vp8enc ! mux. " + tone(frames / 10.0)
        + "lamemp3enc ! mux. avimux name=mux" + into(path));
}

std::string makeVp8Webm(const std::filesystem::path& path, int frames)
{
    return runPipeline(bars(frames, 320, 240) + "vp8enc ! webmmux" + into(path));
}

std::string makeTransportStreamSound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "avenc_aac ! aacparse ! mpegtsmux" + into(path));
}

namespace {

std::string writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check after it catches a failed open, a
    // failed write and a full disk alike.
    out.close();
    return out ? "" : "could not write " + path.string();
}

void putBigEndian(std::string& out, std::uint32_t value)
{
    // Most significant byte first, as PNG and QuickTime store numbers: 320 becomes 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putChunk(std::string& out, const char* type, const std::string& data)
{
    // A PNG chunk's length counts the data alone, while its checksum covers the type and the data.
    // An empty chunk thus has length 0 but still a checksum over its four type letters. `type`
    // must have at least four characters.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian(out,
        static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string writeGreyJpeg(const std::filesystem::path& path, int width, int height)
{
    // Appends a marker and its payload. The stored length includes its own two bytes but not the
    // marker: the 65-byte quantisation table is announced as 67.
    auto segment = [](std::string& out, unsigned char marker, const std::string& data) {
        out += '\xFF';
        out += static_cast<char>(marker);
        out += static_cast<char>(((data.size() + 2) >> 8) & 0xFF);
        out += static_cast<char>((data.size() + 2) & 0xFF);
        out += data;
    };
    // JPEG stores a dimension in 16 bits, so sizes must stay within 65,535; higher bits would be
    // dropped.
    auto pair = [](int value) {
        return std::string { static_cast<char>((value >> 8) & 0xFF),
            static_cast<char>(value & 0xFF) };
    };
    // One Huffman code of one bit for each table: DC difference 0, and end of block.
    const std::string oneCode
        = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
    std::string jpeg = "\xFF\xD8";
    segment(jpeg, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    // The frame header gives the height before the width, then one component. The explicit length
    // of 4 keeps the final zero byte, which a plain C string would lose.
    segment(jpeg, 0xC0, "\x08" + pair(height) + pair(width) + std::string("\x01\x01\x11\x00", 4));
    segment(jpeg, 0xC4, std::string(1, '\x00') + oneCode);
    // The leading byte holds the table's class and number: 0x00 above is DC table 0, 0x10 is AC
    // table 0. The scan header below refers to both.
    segment(jpeg, 0xC4, std::string(1, '\x10') + oneCode);
    segment(jpeg, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    // Two bits a block, both 0.
    const std::size_t blocks = ((static_cast<std::size_t>(width) + 7) / 8)
        * ((static_cast<std::size_t>(height) + 7) / 8);
    // A picture of 320 × 240 has 40 × 30 blocks, so 2,400 bits or 300 bytes. From 1024 × 1024 on
    // the 4,096-byte cap applies, and the file stays small however large a size the header states.
    // Zero bytes also need no stuffing, which JPEG requires only after 0xFF.
    jpeg += std::string(std::min<std::size_t>((blocks * 2 + 7) / 8, 4096), '\0');
    jpeg += "\xFF\xD9";
    return writeBytes(path, jpeg);
}

std::string writeTrackerModule(const std::filesystem::path& path)
{
    // Title, 31 empty sample headers, a song of one pattern, the "M.K." mark at 1080, then the
    // pattern: 64 rows of 4 silent notes.
    std::string module(20, '\0');
    // The parts must add up for the mark to land where decoders look for it: 20 + 930 + 1 + 1 +
    // 128 = 1080. Changing the length of one of them moves it.
    module.append(31 * 30, '\0');
    module += '\x01';
    module += '\x7F';
    // The order table: its zeros name pattern 0, the one pattern appended below.
    module.append(128, '\0');
    module += "M.K.";
    module.append(64 * 4 * 4, '\0');
    return writeBytes(path, module);
}

std::string makeMovHidingItsSize(const std::filesystem::path& path, int width, int height)
{
    std::filesystem::path picture = path;
    // Appended, not substituted: "clip.mov" gives "clip.mov.jpg", so the temporary picture cannot
    // be the output file itself.
    picture += ".jpg";
    if (std::string why = writeGreyJpeg(picture, width, height); !why.empty())
        return why;
    // The parser reads the size from the picture; the caps setter makes the track say less.
    const std::string why = runPipeline("multifilesrc location=\"" + picture.string()
        + "\" num-buffers=1 caps=\"image/jpeg,framerate=10/1\" ! jpegparse ! capssetter "
          "caps=\"image/jpeg,width=320,height=240\" ! qtmux"
        + into(path));
    // Runs whether or not the pipeline succeeded. The error code keeps a failed removal from
    // throwing or from replacing the pipeline's result.
    std::error_code ignored;
    std::filesystem::remove(picture, ignored);
    return why;
}

std::string makeMovStatingItsSize(const std::filesystem::path& path, int width, int height)
{
    std::filesystem::path picture = path;
    picture += ".jpg";
    if (std::string why = writeGreyJpeg(picture, width, height); !why.empty())
        return why;
    // With no caps setter after the parser, the size read from the picture's header reaches the
    // muxer and ends up in the track.
    const std::string why = runPipeline("multifilesrc location=\"" + picture.string()
        + "\" num-buffers=1 caps=\"image/jpeg,framerate=10/1\" ! jpegparse ! qtmux" + into(path));
    std::error_code ignored;
    std::filesystem::remove(picture, ignored);
    return why;
}

// Compresses one shared row of zeros again and again, so the raw picture is not held in memory: at
// 12000 × 12000 it would be 12,000 rows of 1,501 bytes, about 18 MB. Just the compressed result is
// collected, because the IDAT chunk needs its length up front.
std::string writeBlackPng(const std::filesystem::path& path, int width, int height)
{
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string { 1, 0, 0, 0, 0 };  // 1 bit grey, no interlace
    // Each row is its filter byte (none) and width / 8 bytes of zeros, deflated row by row.
    const std::vector<Bytef> row(1 + (static_cast<std::size_t>(width) + 7) / 8, 0);
    // Zeroed fields make zlib use its default allocator; deflateInit reads them, so they must be
    // set before it.
    z_stream stream {};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return "deflateInit failed";
    std::string image;
    std::vector<Bytef> chunk(64 * 1024);
    // Runs once more than there are rows. For a height of 2, rounds 0 and 1 feed a row each and
    // round 2 feeds nothing and finishes the stream.
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        // zlib's input pointer is not const by default, but deflate only reads through it. It also
        // advances the pointer, hence the reset for each row.
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        // A completely filled output buffer may mean that more is waiting, so the call is
        // repeated. In the last round it also repeats until the stream's end is reported; stopping
        // earlier would cut off the compressed data and its checksum.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            image.append(
                reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    std::string png = "\x89PNG\r\n\x1a\n";
    // The order matters: PNG requires IHDR first and IEND last.
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", image);
    putChunk(png, "IEND", "");
    return writeBytes(path, png);
}

std::string writeY4mFrame(const std::filesystem::path& path, int width, int height)
{
    // 4:2:0 video stores a full brightness plane and two colour planes of a quarter its size, half
    // as much again: 320 × 240 takes 76,800 + 38,400 bytes. This holds for even widths and
    // heights. The value 0x80 is mid-grey in the first plane and neutral in the colour planes.
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return writeBytes(path,
        "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height)
            + " F10:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(luma + luma / 2, '\x80'));
}

std::string writeReferenceMovie(const std::filesystem::path& path, const std::string& uri)
{
    // A QuickTime box starts with a length that includes its own 8 bytes of length and type.
    // Nested calls build the innermost box first, so each outer length already covers what it
    // contains.
    auto box = [](const char* type, const std::string& body) {
        std::string out;
        putBigEndian(out, static_cast<std::uint32_t>(8 + body.size()));
        return out + std::string(type, 4) + body;
    };
    // A data reference of type "url ": version and flags, the type, the length, the address.
    const std::string address = uri + '\0';
    std::string reference = std::string(4, '\0') + "url ";
    // The length counts the closing zero byte: "a.mov" is stored as 6.
    putBigEndian(reference, static_cast<std::uint32_t>(address.size()));
    reference += address;
    return writeBytes(path,
        box("ftyp", std::string("qt  \0\0\x02\0qt  ", 12))
            + box("moov", box("rmra", box("rmda", box("rdrf", reference)))));
}

// The end mark makes the list a finished recording, so a player does not keep reloading it for new
// segments. The segment's 2 seconds stay within the stated target duration, as HLS requires.
std::string writeHlsPlaylist(const std::filesystem::path& path, const std::string& segmentUri)
{
    return writeBytes(path,
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
        "#EXTINF:2.0,\n"
            + segmentUri + "\n#EXT-X-ENDLIST\n");
}

// `mediaUri` goes into the XML unchanged, so it must already be valid as element text. The
// manifest promises 2 seconds of media whatever lies at that address.
std::string writeDashManifest(const std::filesystem::path& path, const std::string& mediaUri)
{
    return writeBytes(path,
        "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
        "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet "
        "mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"1000\" "
        "codecs=\"avc1.42c00d\" width=\"320\" height=\"240\"><BaseURL>"
            + mediaUri + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n");
}

// Times count in units of the stated scale, 10,000,000 a second, so 20,000,000 is 2 seconds. The
// single chunk starts at 0 and lasts as long as the whole presentation, which matches the chunk
// count of 1. `urlPattern` lands inside a quoted attribute as it stands.
std::string writeSmoothStreamingManifest(
    const std::filesystem::path& path, const std::string& urlPattern)
{
    return writeBytes(path,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SmoothStreamingMedia MajorVersion=\"2\" "
        "MinorVersion=\"0\" Duration=\"20000000\" TimeScale=\"10000000\"><StreamIndex "
        "Type=\"audio\" Name=\"audio\" Chunks=\"1\" QualityLevels=\"1\" Url=\""
            + urlPattern
            + "\"><QualityLevel Index=\"0\" Bitrate=\"64000\" FourCC=\"AACL\" "
              "SamplingRate=\"44100\" Channels=\"2\" BitsPerSample=\"16\" PacketSize=\"4\" "
              "AudioTag=\"255\" CodecPrivateData=\"1210\"/><c t=\"0\" d=\"20000000\"/>"
              "</StreamIndex></SmoothStreamingMedia>\n");
}

}  // namespace testsupport
