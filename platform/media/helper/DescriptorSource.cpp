// A GstBaseSrc in bytes that answers its size and seeks from fstat and reads with pread, so it
// works in pull mode like filesrc; a read past the end is the end of the stream. The descriptor
// stays the caller's: it is neither opened nor closed here.
#include "platform/media/helper/DescriptorSource.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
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

gboolean start(GstBaseSrc* source)
{
    struct stat about { };
    OrbaltFdSrc* src = self(source);
    if (src->fd < 0 || ::fstat(src->fd, &about) != 0 || !S_ISREG(about.st_mode)) {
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
    const bool parsed = text.substr(0, kScheme.size()) == kScheme
        && std::from_chars(text.data() + kScheme.size(), text.data() + text.size(), fd).ptr
            == text.data() + text.size()
        && fd >= 0;
    if (!parsed) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not a descriptor address");
        return FALSE;
    }
    self(handler)->fd = fd;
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

}  // namespace

bool registerDescriptorSource()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        registered = gst_element_register(
            nullptr, kDescriptorSourceName, GST_RANK_PRIMARY, orbalt_fd_src_get_type());
    });
    return registered;
}

std::string descriptorUri(int fd)
{
    return std::string(kScheme) + std::to_string(fd);
}

}  // namespace media::helper
