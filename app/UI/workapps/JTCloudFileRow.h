// What one row of a cloud folder shows and what a tap on it opens, as plain functions of the
// record: the name text and type piece cut from the name, the icon and row type by that piece
// (compared exactly, so "PDF" is not "pdf"), the size and time lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class JTCloudFileModel;

enum class JTCloudFileRowType : int {
    Folder = 0,
    Picture = 1,
    Viewable = 2,  // a document or media file the preview can show
    Other = 3,
};

struct JTCloudFileRowKind {
    std::string icon;
    JTCloudFileRowType type = JTCloudFileRowType::Other;
};

// What a tap on a folder row opens.
enum class JTCloudFileRowOpening {
    Folder,  // the list of that folder, titled with the row's name text
    CannotView,  // the two-line toast: kept already, but nothing can show it
    Download,
    LocalPreview,
    OnlinePreview,
    LocalPicture,
    OnlinePicture,
};

namespace cloudrow {

inline constexpr const char* kCannotViewText
    = "目前无法查看此文件\n程序员正在开发文件查看工具，敬请期待...";

// The part of `fileName` after its last "/", up to its first "." ("a.b.docx" gives "a").
[[nodiscard]] std::string nameText(const std::string& fileName);
// The second "."-separated piece of that part ("a.b.docx" gives "b"); nullopt without one.
[[nodiscard]] std::optional<std::string> typePiece(const std::string& fileName);
// Icon and row type; a folder is "file" and Folder whatever its name.
[[nodiscard]] JTCloudFileRowKind kind(const JTCloudFileModel& model);
// "来自<creator>" for a folder, "<size> 来自<creator>" for a file.
[[nodiscard]] std::string sizeLine(const JTCloudFileModel& model);
// Milliseconds since 1970 as text, shown "yyyy-MM-dd HH:mm" in the device's zone, seconds and
// milliseconds dropped; "" for text that is not a number.
[[nodiscard]] std::string timeLine(const std::string& millisText);

// A file: URL of a local path, every byte outside [A-Za-z0-9/._~-] percent-encoded.
[[nodiscard]] std::string fileURL(const std::string& path);
// By the row type and whether the cache holds a copy of the file's id and version.
[[nodiscard]] JTCloudFileRowOpening opening(JTCloudFileRowType type, bool hasLocalCopy);

}  // namespace cloudrow
