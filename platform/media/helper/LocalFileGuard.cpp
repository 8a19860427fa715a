// The guard's rules are positive where they can be: an element decodebin may plug must name
// only reading classes, and the only source is orbaltfdsrc on the file. Elements are met through
// playbin's element-setup, which is emitted for everything added at any depth, in the thread
// that adds it and before the element is started; a bin added whole is walked, as its children
// are not reported. Each element is looked at once (a mark in its object data).
#include "platform/media/helper/LocalFileGuard.h"

#include "platform/media/helper/DescriptorSource.h"
#include "platform/media/helper/PlayerElements.h"

#include <gst/gst.h>

#include <algorithm>
#include <string_view>

namespace media::helper {
namespace {

// decodebin's autoplug-select answers (GstAutoplugSelectResult, which no public header holds).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

// The words of an element class (its factory's klass, "Codec/Demuxer/Adaptive") that describe
// an element reading only the bytes it is given.
constexpr std::string_view kReadingWords[] = { "Codec", "Demuxer", "Parser", "Decoder", "Converter",
    "Audio", "Video", "Image", "Subtitle", "Metadata" };

bool hasWord(std::string_view klass, std::string_view word)
{
    while (!klass.empty()) {
        const auto slash = klass.find('/');
        if (klass.substr(0, slash) == word)
            return true;
        if (slash == std::string_view::npos)
            break;
        klass.remove_prefix(slash + 1);
    }
    return false;
}

std::string_view klassOf(GstElementFactory* factory)
{
    const char* klass
        = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass ? klass : "";
}

std::string nameOf(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? GST_OBJECT_NAME(factory) : G_OBJECT_TYPE_NAME(element);
}

// An element that reads beyond the bytes it is given: one that opens addresses, or whose class
// says it fetches or produces data of its own.
bool reachesOut(GstElementFactory* factory)
{
    const std::string_view klass = klassOf(factory);
    return gst_element_factory_get_uri_type(factory) != GST_URI_UNKNOWN || hasWord(klass, "Network")
        || hasWord(klass, "Adaptive") || hasWord(klass, "Source") || hasWord(klass, "Protocol");
}

// A demuxer, parser or decoder whose class names reading words alone.
bool onlyReadsItsInput(GstElementFactory* factory)
{
    std::string_view klass = klassOf(factory);
    if (klass.empty() || reachesOut(factory))
        return false;
    while (!klass.empty()) {
        const auto slash = klass.find('/');
        const std::string_view word = klass.substr(0, slash);
        if (std::find(std::begin(kReadingWords), std::end(kReadingWords), word)
            == std::end(kReadingWords))
            return false;
        if (slash == std::string_view::npos)
            break;
        klass.remove_prefix(slash + 1);
    }
    return true;
}

// Where decodebin plugs what it picks for `pad`: after the type finder or a tag demuxer the
// element reads the file's own bytes.
ElementPlace placeOf(GstPad* pad)
{
    // decodebin asks with a ghost pad of its own (GstDecodePad) whose target is the pad of the
    // element that gave the stream.
    GstPad* source = pad ? GST_PAD(gst_object_ref(pad)) : nullptr;
    for (int depth = 0; source && GST_IS_GHOST_PAD(source) && depth < 4; ++depth) {
        GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(source));
        gst_object_unref(source);
        source = target;
    }
    GstElement* parent = source ? gst_pad_get_parent_element(source) : nullptr;
    if (source)
        gst_object_unref(source);
    if (!parent)
        return ElementPlace::Stream;
    GstElementFactory* factory = gst_element_get_factory(parent);
    const std::string_view name = factory ? GST_OBJECT_NAME(factory) : "";
    gst_object_unref(parent);
    return name == "typefind" || name == "id3demux" || name == "apedemux"
        ? ElementPlace::FirstReader
        : ElementPlace::Stream;
}

// What in `caps` is wider or taller than `maxSide`, as "a picture of W×H", or "". Only fixed
// sizes count: a range is a template, not a stream.
std::string oversize(const GstCaps* caps, int maxSide)
{
    if (!caps)
        return {};
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        int width = 0;
        int height = 0;
        const bool hasWidth = gst_structure_get_int(structure, "width", &width);
        const bool hasHeight = gst_structure_get_int(structure, "height", &height);
        if ((hasWidth && width > maxSide) || (hasHeight && height > maxSide))
            return "a picture of " + (hasWidth ? std::to_string(width) : std::string("?")) + "×"
                + (hasHeight ? std::to_string(height) : std::string("?"));
    }
    return {};
}

// An allocator that makes nothing. A decoder that asks where to put a picture past the bound is
// given only this one, so the pool it builds from it fails instead of allocating the frame.
struct OrbaltRefusingAllocator {
    GstAllocator parent;
};
struct OrbaltRefusingAllocatorClass {
    GstAllocatorClass parent_class;
};
G_DEFINE_TYPE(OrbaltRefusingAllocator, orbalt_refusing_allocator, GST_TYPE_ALLOCATOR)

GstMemory* allocateNothing(GstAllocator*, gsize, GstAllocationParams*)
{
    return nullptr;
}

void freeNothing(GstAllocator*, GstMemory*) { }

void orbalt_refusing_allocator_class_init(OrbaltRefusingAllocatorClass* klass)
{
    GstAllocatorClass* allocator = GST_ALLOCATOR_CLASS(klass);
    allocator->alloc = &allocateNothing;
    allocator->free = &freeNothing;
}

void orbalt_refusing_allocator_init(OrbaltRefusingAllocator* self)
{
    GST_ALLOCATOR(self)->mem_type = "OrbaltRefusedMemory";
}

GQuark seenQuark()
{
    static const GQuark quark = g_quark_from_static_string("orbalt-media-guard-seen");
    return quark;
}

}  // namespace

struct LocalFileGuard::Callbacks {
    static void elementSetup(GstElement*, GstElement* element, gpointer data)
    {
        static_cast<LocalFileGuard*>(data)->inspect(element);
    }

    static int autoplugSelect(
        GstElement* bin, GstPad* pad, GstCaps* caps, GstElementFactory* factory, gpointer data)
    {
        auto* self = static_cast<LocalFileGuard*>(data);
        if (self->refused())
            return kAutoplugSkip;
        // playbin brings its own sinks; decodebin plugs none.
        if (gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_SINK))
            return kAutoplugSkip;
        if (reachesOut(factory)) {
            self->refuse(bin,
                "refused: " + std::string(GST_OBJECT_NAME(factory)) + " ("
                    + std::string(klassOf(factory)) + ") reads more than the file");
            return kAutoplugSkip;
        }
        // Any other kind (a hardware decoder, a bin) and anything off the player's list is
        // passed over: decodebin tries the next, and fails the file when none is left.
        if (!onlyReadsItsInput(factory)
            || !isPlayerElement(GST_OBJECT_NAME(factory), placeOf(pad))) {
            self->notePassedOver(GST_OBJECT_NAME(factory));
            return kAutoplugSkip;
        }
        if (const std::string big = oversize(caps, self->maxSide_); !big.empty()) {
            self->refuse(bin, "refused: " + big + " is larger than the bound");
            return kAutoplugSkip;
        }
        return kAutoplugTry;
    }

    // decodebin found nothing to plug for a stream (none on the list reads it) and drops it. A
    // video without its pictures is no song: the file fails, as one no codec reads. Right after
    // the type finder the stream is the file itself: what is named then is its container.
    static void unknownType(GstElement* bin, GstPad* pad, GstCaps* caps, gpointer data)
    {
        const GstStructure* structure
            = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        const std::string kind = structure ? gst_structure_get_name(structure) : "";
        if (kind.rfind("video/", 0) != 0 && kind.rfind("image/", 0) != 0)
            return;
        static_cast<LocalFileGuard*>(data)->refuse(bin,
            placeOf(pad) == ElementPlace::FirstReader
                ? "no demuxer of the player's reads the file (" + kind + ")"
                : "no decoder of the player's reads the video (" + kind + ")");
    }

    // Caps events and allocation queries in and out of demuxers, parsers and decoders.
    static GstPadProbeReturn padProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto* self = static_cast<LocalFileGuard*>(data);
        GstCaps* caps = nullptr;
        GstQuery* query = nullptr;
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                return GST_PAD_PROBE_OK;
            gst_event_parse_caps(event, &caps);
        } else {
            query = GST_PAD_PROBE_INFO_QUERY(info);
            if (!query || GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION
                || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PUSH))
                return GST_PAD_PROBE_OK;
            gst_query_parse_allocation(query, &caps, nullptr);
        }
        const std::string big = oversize(caps, self->maxSide_);
        if (big.empty())
            return GST_PAD_PROBE_OK;
        GstElement* element = gst_pad_get_parent_element(pad);
        self->refuse(
            element ? element : self->playbin_, "refused: " + big + " is larger than the bound");
        if (element)
            gst_object_unref(element);
        if (!query) {
            // Unconfigured, the element after this pad allocates nothing for it.
            return GST_PAD_PROBE_DROP;
        }
        // A decoder that learnt the size from the picture itself asks before it allocates.
        GstAllocator* nothing = GST_ALLOCATOR(
            gst_object_ref_sink(g_object_new(orbalt_refusing_allocator_get_type(), nullptr)));
        GstAllocationParams params;
        gst_allocation_params_init(&params);
        gst_query_add_allocation_param(query, nothing, &params);
        gst_object_unref(nothing);
        return GST_PAD_PROBE_HANDLED;
    }

    static gboolean watchPad(GstElement*, GstPad* pad, gpointer data)
    {
        gst_pad_add_probe(pad,
            static_cast<GstPadProbeType>(
                GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
            &padProbe, data, nullptr);
        return TRUE;
    }

    static void padAdded(GstElement* element, GstPad* pad, gpointer data)
    {
        watchPad(element, pad, data);
    }
};

LocalFileGuard::LocalFileGuard(const std::string& fileUri, int maxSide)
    : fileUri_(fileUri)
    , maxSide_(maxSide)
{
}

void LocalFileGuard::attach(GstElement* playbin)
{
    playbin_ = playbin;
    g_signal_connect(playbin, "element-setup", G_CALLBACK(&Callbacks::elementSetup), this);
}

void LocalFileGuard::inspect(GstElement* element)
{
    // Atomically: a bin's walk and the element's own signal may meet on two threads.
    if (!g_object_replace_qdata(
            G_OBJECT(element), seenQuark(), nullptr, GINT_TO_POINTER(1), nullptr, nullptr))
        return;

    if (GST_IS_BIN(element)) {
        GstIterator* children = gst_bin_iterate_elements(GST_BIN(element));
        GValue item = G_VALUE_INIT;
        for (bool more = true; more;) {
            switch (gst_iterator_next(children, &item)) {
            case GST_ITERATOR_OK:
                inspect(GST_ELEMENT(g_value_get_object(&item)));
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC:
                // The bin changed meanwhile; the marks skip what was seen.
                gst_iterator_resync(children);
                break;
            default:
                more = false;
                break;
            }
        }
        g_value_unset(&item);
        gst_iterator_free(children);
    }

    GstElementFactory* factory = gst_element_get_factory(element);
    const std::string_view klass = klassOf(factory);
    const std::string name = nameOf(element);
    {
        std::lock_guard lock(namesMutex_);
        made_.push_back(name);
    }
    // A bin is judged by its children, which carry the source flag it takes from them.
    const bool source = factory && gst_element_factory_get_uri_type(factory) == GST_URI_SRC;
    const bool sourceElement = !GST_IS_BIN(element)
        && (hasWord(klass, "Source") || GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE));
    if (source || sourceElement) {
        gchar* location = GST_IS_URI_HANDLER(element)
            ? gst_uri_handler_get_uri(GST_URI_HANDLER(element))
            : nullptr;
        const bool theFile = location && name == kDescriptorSourceName && fileUri_ == location;
        const std::string where = location ? location : "another address";
        g_free(location);
        if (!theFile) {
            gst_element_set_locked_state(element, TRUE);
            refuse(element, "refused: " + name + " reads " + where + ", not the file");
        }
        return;
    }
    if (hasWord(klass, "Network") || hasWord(klass, "Adaptive") || hasWord(klass, "Protocol")) {
        gst_element_set_locked_state(element, TRUE);
        refuse(
            element, "refused: " + name + " (" + std::string(klass) + ") reads more than the file");
        return;
    }
    if (name == "decodebin") {
        g_signal_connect(element, "autoplug-select", G_CALLBACK(&Callbacks::autoplugSelect), this);
        g_signal_connect(element, "unknown-type", G_CALLBACK(&Callbacks::unknownType), this);
    }
    if (hasWord(klass, "Codec")) {
        gst_element_foreach_pad(element, &Callbacks::watchPad, this);
        g_signal_connect(element, "pad-added", G_CALLBACK(&Callbacks::padAdded), this);
    }
}

void LocalFileGuard::refuseReference(GstElement* from, const std::string& location)
{
    refuse(from, "refused: the file names " + location + " to be read instead");
}

void LocalFileGuard::notePassedOver(const std::string& factory)
{
    std::lock_guard lock(namesMutex_);
    if (std::find(passedOver_.begin(), passedOver_.end(), factory) == passedOver_.end())
        passedOver_.push_back(factory);
}

std::vector<std::string> LocalFileGuard::elementsMade() const
{
    std::lock_guard lock(namesMutex_);
    return made_;
}

std::vector<std::string> LocalFileGuard::elementsPassedOver() const
{
    std::lock_guard lock(namesMutex_);
    return passedOver_;
}

void LocalFileGuard::refuse(GstElement* at, const std::string& why)
{
    if (refused_.exchange(true))
        return;
    // Straight onto the playbin's bus: decodebin holds back its children's errors while it
    // tries them.
    GError* error
        = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, why.c_str());
    gst_element_post_message(
        playbin_, gst_message_new_error(GST_OBJECT(at ? at : playbin_), error, nullptr));
    g_error_free(error);
}

}  // namespace media::helper
