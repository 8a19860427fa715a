// orbaltfdsrc: a GstBaseSrc in bytes that answers its size and seeks from fstat and reads with
// pread, so it works in pull mode like filesrc; a read past the end is the end of the stream. The
// descriptor stays the caller's: it is neither opened nor closed here, and one no Pipeline was
// handed is not read. orbaltrefusedsrc: a GstBaseSrc whose start fails; its address handler
// takes any address of its protocols, so that gst_element_make_from_uri, which tries handlers by
// rank until one takes the address, never reaches a source that would read it.
#include "platform/media/helper/DescriptorSource.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace media::helper {
namespace {

constexpr std::string_view kScheme = "orbalt-fd://";

struct OrbaltFdSrc {
    GstBaseSrc parent;
    int fd;
    guint64 size;
};
struct OrbaltFdSrcClass {
    GstBaseSrcClass parent_class;
};

void orbalt_fd_src_uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(OrbaltFdSrc, orbalt_fd_src, GST_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, orbalt_fd_src_uri_handler_init))

OrbaltFdSrc* self(gpointer object)
{
    return reinterpret_cast<OrbaltFdSrc*>(object);
}

std::mutex& allowedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Descriptor → how many pipelines hold it (under allowedMutex()).
std::map<int, int>& allowed()
{
    static auto* held = new std::map<int, int>();
    return *held;
}

bool isAllowed(int fd)
{
    std::lock_guard lock(allowedMutex());
    return allowed().count(fd) == 1;
}

gboolean start(GstBaseSrc* source)
{
    struct stat about { };
    OrbaltFdSrc* src = self(source);
    if (!isAllowed(src->fd)) {
        const std::string uri = descriptorUri(src->fd);
        GST_ELEMENT_ERROR(source, RESOURCE, NOT_AUTHORIZED,
            ("refused: %s is not the file", uri.c_str()), (nullptr));
        return FALSE;
    }
    if (::fstat(src->fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        GST_ELEMENT_ERROR(source, RESOURCE, OPEN_READ, ("the file cannot be read"), (nullptr));
        return FALSE;
    }
    src->size = static_cast<guint64>(about.st_size);
    return TRUE;
}

gboolean getSize(GstBaseSrc* source, guint64* size)
{
    *size = self(source)->size;
    return TRUE;
}

gboolean isSeekable(GstBaseSrc*)
{
    return TRUE;
}

GstFlowReturn fill(GstBaseSrc* source, guint64 offset, guint length, GstBuffer* buffer)
{
    OrbaltFdSrc* src = self(source);
    if (offset >= src->size)
        return GST_FLOW_EOS;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    const std::size_t wanted = std::min<std::size_t>(length, map.size);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t read
            = ::pread(src->fd, map.data + got, wanted - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    gst_buffer_unmap(buffer, &map);
    if (got == 0)
        return GST_FLOW_EOS;
    gst_buffer_set_size(buffer, got);
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + got;
    return GST_FLOW_OK;
}

void orbalt_fd_src_class_init(OrbaltFdSrcClass* klass)
{
    static GstStaticPadTemplate source
        = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(element, "Descriptor source", "Source/File",
        "Reads a file the process holds open", "Orbalt");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = &start;
    base->get_size = &getSize;
    base->is_seekable = &isSeekable;
    base->fill = &fill;
}

void orbalt_fd_src_init(OrbaltFdSrc* src)
{
    src->fd = -1;
    src->size = 0;
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_BYTES);
}

GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

const gchar* const* uriProtocols(GType)
{
    static const gchar* const protocols[] = { "orbalt-fd", nullptr };
    return protocols;
}

gchar* getUri(GstURIHandler* handler)
{
    return g_strdup(descriptorUri(self(handler)->fd).c_str());
}

gboolean setUri(GstURIHandler* handler, const gchar* uri, GError** error)
{
    std::string_view text = uri ? uri : "";
    int fd = -1;
    if (text.substr(0, kScheme.size()) != kScheme) {
        g_set_error(
            error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL, "not a descriptor address");
        return FALSE;
    }
    // An address of this scheme that names no number (a relative reference resolved against
    // the file's) is taken too: no other handler gets it, and the start refuses it.
    const bool parsed
        = std::from_chars(text.data() + kScheme.size(), text.data() + text.size(), fd).ptr
            == text.data() + text.size()
        && fd >= 0;
    self(handler)->fd = parsed ? fd : -1;
    return TRUE;
}

void orbalt_fd_src_uri_handler_init(gpointer iface, gpointer)
{
    auto* uri = static_cast<GstURIHandlerInterface*>(iface);
    uri->get_type = &uriType;
    uri->get_protocols = &uriProtocols;
    uri->get_uri = &getUri;
    uri->set_uri = &setUri;
}

// orbaltrefusedsrc --------------------------------------------------------------------------

struct OrbaltRefusedSrc {
    GstBaseSrc parent;
    gchar* uri;
};
struct OrbaltRefusedSrcClass {
    GstBaseSrcClass parent_class;
};

void orbalt_refused_src_uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(OrbaltRefusedSrc, orbalt_refused_src, GST_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, orbalt_refused_src_uri_handler_init))

OrbaltRefusedSrc* refused(gpointer object)
{
    return reinterpret_cast<OrbaltRefusedSrc*>(object);
}

// The protocols of every installed source but ours, gathered before the element registers
// (the registry reads them from the handler then). Never freed. Every factory whose address
// handler reads is taken, whatever its class says: pushfilesrc ("Generic"), splitmuxsrc and
// testsrcbin read addresses without calling themselves sources.
const gchar* const* otherProtocols()
{
    static const gchar* const* protocols = [] {
        std::set<std::string> names;
        GList* factories
            = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
        for (GList* item = factories; item; item = item->next) {
            auto* factory = static_cast<GstElementFactory*>(item->data);
            if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC)
                continue;
            for (const gchar* const* name = gst_element_factory_get_uri_protocols(factory);
                 name && *name; ++name)
                names.insert(*name);
        }
        gst_plugin_feature_list_free(factories);
        names.erase(std::string(kScheme.substr(0, kScheme.find(':'))));
        // Whatever is installed later (a plug-in path set afterwards) finds these taken too.
        for (const char* name :
            { "file", "http", "https", "fd", "ftp", "rtsp", "rtmp", "udp", "tcp", "smb", "sftp",
                "dav", "davs", "appsrc", "mms", "mmsh", "pushfile", "splitmux", "testbin" })
            names.insert(name);
        auto** list = g_new0(gchar*, names.size() + 1);
        std::size_t at = 0;
        for (const std::string& name : names)
            list[at++] = g_strdup(name.c_str());
        return const_cast<const gchar* const*>(list);
    }();
    return protocols;
}

gboolean refuseToStart(GstBaseSrc* source)
{
    const gchar* uri = refused(source)->uri;
    GST_ELEMENT_ERROR(source, RESOURCE, NOT_AUTHORIZED,
        ("refused: the file names %s to be read instead", uri ? uri : "another address"),
        (nullptr));
    return FALSE;
}

void finalizeRefused(GObject* object)
{
    g_free(refused(object)->uri);
    G_OBJECT_CLASS(orbalt_refused_src_parent_class)->finalize(object);
}

void orbalt_refused_src_class_init(OrbaltRefusedSrcClass* klass)
{
    static GstStaticPadTemplate source
        = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    G_OBJECT_CLASS(klass)->finalize = &finalizeRefused;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(element, "Refused address", "Source/File",
        "Takes any address but the player's file and reads nothing", "Orbalt");
    GST_BASE_SRC_CLASS(klass)->start = &refuseToStart;
}

void orbalt_refused_src_init(OrbaltRefusedSrc* src)
{
    src->uri = nullptr;
}

GstURIType refusedUriType(GType)
{
    return GST_URI_SRC;
}

const gchar* const* refusedUriProtocols(GType)
{
    return otherProtocols();
}

gchar* refusedGetUri(GstURIHandler* handler)
{
    return g_strdup(refused(handler)->uri);
}

gboolean refusedSetUri(GstURIHandler* handler, const gchar* uri, GError**)
{
    g_free(refused(handler)->uri);
    refused(handler)->uri = g_strdup(uri);
    return TRUE;
}

void orbalt_refused_src_uri_handler_init(gpointer iface, gpointer)
{
    auto* uri = static_cast<GstURIHandlerInterface*>(iface);
    uri->get_type = &refusedUriType;
    uri->get_protocols = &refusedUriProtocols;
    uri->get_uri = &refusedGetUri;
    uri->set_uri = &refusedSetUri;
}

}  // namespace

bool registerSources()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        // Above every rank a plug-in gives (primary is 256), so it is tried first.
        constexpr guint kAboveAll = G_MAXINT;
        registered = gst_element_register(
                         nullptr, kDescriptorSourceName, GST_RANK_PRIMARY, orbalt_fd_src_get_type())
            && gst_element_register(
                nullptr, kRefusedSourceName, kAboveAll, orbalt_refused_src_get_type());
    });
    return registered;
}

std::string descriptorUri(int fd)
{
    return std::string(kScheme) + std::to_string(fd);
}

void allowDescriptor(int fd)
{
    std::lock_guard lock(allowedMutex());
    ++allowed()[fd];
}

void forgetDescriptor(int fd)
{
    std::lock_guard lock(allowedMutex());
    auto held = allowed().find(fd);
    if (held != allowed().end() && --held->second == 0)
        allowed().erase(held);
}

}  // namespace media::helper
