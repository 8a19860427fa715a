// File size and extension checks.
#include "app/EIM_XMPP/Model/FileInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace FileInfo {
namespace {

std::string lowerExtension(std::string_view path)
{
    // Cutting off the directories first keeps a dot in a folder name from counting: "/a.b/file"
    // has no extension and gives the empty string.
    std::string_view name
        = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // Only the part after the last dot counts, so "x.tar.GZ" gives "gz" in the end, and ".mp4"
    // gives "mp4".
    std::string ext
        = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

std::int64_t fileSizeAtPath(std::string_view path)
{
    std::error_code ec;
    std::filesystem::path p { std::string(path) };
    // The error_code overloads report failure without throwing. A directory also ends here with
    // -1.
    if (!std::filesystem::is_regular_file(p, ec))
        return -1;
    auto size = std::filesystem::file_size(p, ec);
    // The file can vanish between the two calls, hence the second check. An empty file gives 0,
    // not -1.
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool isMatchTypeOfFile(std::string_view path, const std::vector<std::string>& types)
{
    std::string ext = lowerExtension(path);
    // Only the path's extension is lower-cased, so an entry of the list written in capitals can
    // never match.
    return std::find(types.begin(), types.end(), ext) != types.end();
}

bool isMatchTypeOfImageFile(std::string_view path)
{
    return isMatchTypeOfFile(path, { "png", "bmp", "jpg", "jpeg" });
}

bool isMatchTypeOfGifImageFile(std::string_view path)
{
    // True doesn't mean the file is a gif: the still picture kinds pass too.
    return isMatchTypeOfFile(path, { "png", "bmp", "jpg", "jpeg", "gif" });
}

bool isMatchTypeOfVoiceFile(std::string_view path)
{
    return isMatchTypeOfFile(path, { "mp3", "caf", "amr" });
}

bool isMatchTypeOfVideoFile(std::string_view path)
{
    return isMatchTypeOfFile(path,
        { "mp4", "rmvb", "avi", "mpg", "rm", "mov", "wmv", "asf", "asx", "mpe", "3gp", "wvx",
            "dat" });
}

bool isMatchTypeOfAllFile(std::string_view path)
{
    // This holds every extension of the narrower lists above, so one added there belongs here too.
    // It is still a closed list: "zip", for example, fails. Being static, it is built once, on the
    // first call.
    static const std::vector<std::string> kAll = { "bmp", "gif", "jpeg", "jpeg2000", "tiff", "psd",
        "png", "svg", "pcx", "dxf", "wmf", "emf", "lic", "fli", "flc", "eps", "tga", "jpg", "rmvb",
        "avi", "rm", "mpg", "mpeg", "mov", "wmv", "asf", "dat", "asx", "wvx", "mpe", "mpa", "mp4",
        "3gp", "wma", "mp3", "wav", "mid", "mp1", "mp2", "amr", "m4a", "aac", "apk", "ipa", "doc",
        "docx", "ppt", "pptx", "xls", "xlsx", "txt", "plist", "caf", "vcf" };
    return isMatchTypeOfFile(path, kAll);
}

}  // namespace FileInfo
