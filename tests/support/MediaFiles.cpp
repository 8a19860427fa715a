#include "tests/support/MediaFiles.h"

#include <gst/gst.h>

#include <mutex>

namespace testsupport {

std::string runPipeline(const std::string& description)
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        std::string why = error ? error->message : "no pipeline";
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return why;
    }
    std::string why;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        why = "the pipeline did not start";
    GstBus* bus = gst_element_get_bus(pipeline);
    if (why.empty()) {
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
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
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

namespace {

std::string bars(int frames, int width, int height, int rate = 10)
{
    return "videotestsrc num-buffers=" + std::to_string(frames)
        + " pattern=smpte ! video/x-raw,width=" + std::to_string(width) + ",height="
        + std::to_string(height) + ",framerate=" + std::to_string(rate) + "/1 ! videoconvert ! ";
}

// A sine tone of `seconds` in buffers of 10 ms.
std::string tone(double seconds)
{
    return "audiotestsrc num-buffers=" + std::to_string(static_cast<int>(seconds * 100))
        + " samplesperbuffer=441 ! audioconvert ! ";
}

std::string into(const std::filesystem::path& path)
{
    return " ! filesink location=\"" + path.string() + "\"";
}

}  // namespace

std::string makeAviVideo(const std::filesystem::path& path, int frames, int width, int height)
{
    return runPipeline(
        bars(frames, width, height) + "avenc_mpeg4 bitrate=2000000 ! avimux" + into(path));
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
    return runPipeline(bars(frames, 320, 240) + "jpegenc ! mux. " + tone(frames / 10.0)
        + "avenc_aac ! mux. qtmux name=mux" + into(path));
}

std::string makeMp4Sound(const std::filesystem::path& path, double seconds)
{
    return runPipeline(tone(seconds) + "avenc_aac ! mp4mux" + into(path));
}

std::string makeWavSound(const std::filesystem::path& path, double seconds)
{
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

}  // namespace testsupport
