// The address pattern is matched with std::regex over runs of the characters it can match
// (ASCII letters, digits and the URL marks, no blanks), each run alone: the engine recurses
// once per character, and a peer's 10 KB run would otherwise reach the stack's end.
#include "app/UI/workCircle/WorkCircleUiSupport.h"

#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/workCircle/logic/WorkCircleRecords.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string_view>
#include <unordered_map>

namespace workcircle {

// The profile picks the name and uses the callback to ask whether a candidate picture exists.
// Without a profile the plain name is used. The result is null when no picture has the chosen
// name, so callers must be ready for that.
std::shared_ptr<ui::Image> skinImage(const std::string& name)
{
    auto profile = JTProfile::shareInstance();
    std::string chosen = profile
        ? profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : name;
    return ui::Image::namedIfExists(chosen);
}

ui::Color skinColor(const std::string& key)
{
    const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

std::shared_ptr<ui::Image> emoticonPicture(const std::string& token)
{
    // Main thread only, like the views that ask; the table never changes while the app runs.
    // Bounded: a peer's text may hold any number of made-up codes.
    static std::unordered_map<std::string, std::shared_ptr<ui::Image>> known;
    auto it = known.find(token);
    if (it != known.end())
        return it->second;
    // The whole table is dropped at 512 entries instead of evicting one by one. Views that still
    // show a picture hold their own shared pointer, so clearing takes nothing from them.
    if (known.size() >= 512)
        known.clear();
    // Whatever the lookup answers is remembered, null included, so an unknown code isn't looked up
    // again on each layout.
    return known.emplace(token, JTChatMessageTextCell::emoticonPicture(token)).first->second;
}

std::vector<foundation::TextRange> webAddressRanges(const std::string& text)
{
    static const std::regex kAddress(
        R"(((https?|ftp)://[a-zA-Z0-9.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9.\-~!@#$%^&*+?:_/=<>]*)?)|((((https?|ftp)://)?)(\d+\.\d+\.\d+\.\d+)(:\d+)?(/[a-zA-Z0-9.\-~!@#$%^&*+?:_/=<>]*)?)|(www.[a-zA-Z0-9.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9.\-~!@#$%^&*+?:_/=<>]*)?))",
        std::regex::icase | std::regex::optimize);
    constexpr std::size_t kLongestRun = 2048;
    // Blanks, control characters and every byte of a non-ASCII character end a run. The cast
    // matters because plain char may be signed, which would make those bytes negative.
    auto matchable = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    };
    std::vector<foundation::TextRange> ranges;
    for (std::size_t i = 0; i < text.size();) {
        if (!matchable(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && matchable(text[j]))
            ++j;
        // Every alternative of the pattern needs a literal dot, so a run without one skips the
        // costly search. A run over 2048 bytes gets no links at all.
        if (j - i <= kLongestRun
            && std::find(text.begin() + long(i), text.begin() + long(j), '.')
                != text.begin() + long(j)) {
            for (auto it
                 = std::sregex_iterator(text.begin() + long(i), text.begin() + long(j), kAddress);
                 it != std::sregex_iterator(); ++it) {
                if (it->length() == 0)
                    continue;
                // Match positions count from the start of the run, so `i` is added before the byte
                // offsets become UTF-16 ones. In "看www.a.cn" the address starts at byte 3 and ends
                // at byte 11, which gives the range from 1 with length 8.
                const std::size_t b = i + static_cast<std::size_t>(it->position());
                const std::size_t e = b + static_cast<std::size_t>(it->length());
                const std::size_t from = foundation::utf16IndexOfUtf8Offset(text, b);
                ranges.push_back({ from, foundation::utf16IndexOfUtf8Offset(text, e) - from });
            }
        }
        i = j;
    }
    return ranges;
}

std::optional<std::string> openableAddress(const std::string& address)
{
    if (address.empty())
        return std::nullopt;
    std::string url = address.find("//") == std::string::npos ? "http://" + address : address;
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return std::nullopt;
    return url;
}

// Each miss falls through to the owner id: an empty phone, no contacts store, no such contact, or
// a contact with an empty id.
std::string bloggerForPhone(const std::string& phone, const std::string& ownerId)
{
    if (!phone.empty())
        if (auto contacts = JTContactsDatabase::create())
            if (auto contact = contacts->getLocalContacterWithPhoneNum(phone))
                if (!contact->contacterID.empty())
                    return contact->contacterID;
    return bloggerOf(ownerId);
}

}  // namespace workcircle
