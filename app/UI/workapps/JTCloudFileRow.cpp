/*
 * Turns a cloud record into the texts, icon and row type of a list row, and decides what a tap on
 * it opens. The name is cut down to its last path part, the piece after the first dot is looked up
 * in a fixed table, and the row type found there, together with whether a local copy exists,
 * selects the screen. The functions keep no state apart from that constant table, so they can be
 * called in any order.
 */
#include "app/UI/workapps/JTCloudFileRow.h"

#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Locale.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>

namespace cloudrow {
namespace {

// A name without "/" comes back whole; one that ends in "/" gives "".
std::string lastPart(const std::string& fileName)
{
    std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

struct IconRule {
    std::initializer_list<const char*> pieces;
    const char* icon;
    JTCloudFileRowType type;
};

// Tried from the top; the first rule naming the piece wins.
const std::array<IconRule, 11>& iconRules()
{
    using T = JTCloudFileRowType;
    // Built on the first call and shared afterwards. No piece stands in two rules, so for now the
    // order changes no result; a piece added twice would take the upper rule.
    static const std::array<IconRule, 11> rules { {
        { { "doc", "docx" }, "word_icon", T::Viewable },
        { { "ppt", "pptx" }, "ppt_icon", T::Viewable },
        { { "xls", "xlsx" }, "excel_icon", T::Viewable },
        { { "zip", "rar", "iso" }, "file_zip", T::Other },
        { { "pdf" }, "pdf_icon", T::Viewable },
        { { "mp3" }, "music_icon", T::Viewable },
        { { "h", "m", "c", "cpp" }, "code_icon", T::Viewable },
        { { "pst", "pstx" }, "outlook_icon", T::Viewable },
        { { "jpg", "bmp", "png", "gif", "jpeg" }, "jpg", T::Picture },
        { { "mp4", "mov" }, "vedio", T::Viewable },
        { { "apk" }, "android", T::Other },
    } };
    return rules;
}

}  // namespace

// Without a dot find() gives npos and the whole part is kept; ".txt" gives "".
std::string nameText(const std::string& fileName)
{
    std::string last = lastPart(fileName);
    return last.substr(0, last.find('.'));
}

std::optional<std::string> typePiece(const std::string& fileName)
{
    std::string last = lastPart(fileName);
    std::size_t dot = last.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    // The length is what lies between the two dots: in "a.b.docx" they are at 1 and 3, so one
    // character, "b". "a." gives an empty piece, not nullopt, and kind() then finds no rule for
    // it.
    std::size_t next = last.find('.', dot + 1);
    return last.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
}

JTCloudFileRowKind kind(const JTCloudFileModel& model)
{
    // Asked before the name, so a folder called "photos.png" does not become a picture.
    if (model.is_Dir)
        return { "file", JTCloudFileRowType::Folder };
    if (auto piece = typePiece(model.fileName)) {
        for (const IconRule& rule : iconRules()) {
            for (const char* p : rule.pieces) {
                if (*piece == p)
                    return { rule.icon, rule.type };
            }
        }
    }
    return { "noknown_icon", JTCloudFileRowType::Other };
}

std::string sizeLine(const JTCloudFileModel& model)
{
    if (model.is_Dir)
        return "来自" + model.creator_name;
    return model.fileSize + " 来自" + model.creator_name;
}

std::string timeLine(const std::string& millisText)
{
    std::int64_t millis = 0;
    auto [end, ec]
        = std::from_chars(millisText.data(), millisText.data() + millisText.size(), millis);
    // The whole text must be digits with at most a leading minus: "12ab" stops early at "a", while
    // empty text and numbers too large for 64 bits set ec.
    if (ec != std::errc() || end != millisText.data() + millisText.size())
        return {};
    // The integer division drops the milliseconds before the conversion: 1700000059999 becomes
    // 1700000059.
    return foundation::formatDate(
        foundation::Date { static_cast<double>(millis / 1000) }, "yyyy-MM-dd HH:mm");
}

std::string fileURL(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: a negative char would make c >> 4 a negative index into hex. A
    // space, 0x20, becomes "%20", and byte 0xE4 becomes "%E4".
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

JTCloudFileRowOpening opening(JTCloudFileRowType type, bool hasLocalCopy)
{
    using O = JTCloudFileRowOpening;
    switch (type) {
    case JTCloudFileRowType::Folder:
        return O::Folder;
    case JTCloudFileRowType::Picture:
        return hasLocalCopy ? O::LocalPicture : O::OnlinePicture;
    case JTCloudFileRowType::Viewable:
        return hasLocalCopy ? O::LocalPreview : O::OnlinePreview;
    // Leaves the switch for the common end: with a copy there is nothing more to fetch and nothing
    // to show it with, without one the file can at least be downloaded.
    case JTCloudFileRowType::Other:
        break;
    }
    return hasLocalCopy ? O::CannotView : O::Download;
}

}  // namespace cloudrow
