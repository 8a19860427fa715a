/*
 * Unpacks zlib or gzip data and packs gzip data, both wholly in memory. Unpacking loops through a
 * fixed buffer, because the output size is not known beforehand and has to stay within a cap,
 * while packing sizes its output up front and makes a single deflate call. The two functions share
 * no state.
 */
#include "platform/foundation/Compression.h"

#include <zlib.h>

#include <climits>

namespace foundation {

std::optional<Data> inflateData(std::string_view bytes, std::size_t cap)
{
    if (bytes.size() > UINT_MAX)
        return std::nullopt;  // zlib counts input in 32 bits
    z_stream stream {};
    // 32 + 15: accept both zlib and gzip headers.
    if (inflateInit2(&stream, 32 + 15) != Z_OK)
        return std::nullopt;
    Data out;
    out.reserve(std::min<std::size_t>(cap, bytes.size() * 4 + 64));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    unsigned char chunk[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR, which zlib returns when a call can make no progress, also ends here.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        std::size_t produced = sizeof chunk - stream.avail_out;
        // Checked before the copy, so out never grows past cap; exactly cap bytes still pass.
        if (out.size() + produced > cap) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            return std::nullopt;  // truncated: no more input and no end of stream
        }
    }
    inflateEnd(&stream);
    return out;
}

Data gzipData(std::string_view bytes)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    // Sized after deflateInit2 because the bound depends on the stream's settings, including the
    // gzip wrapper.
    Data out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace foundation
