/*
 * Judges a navigation by its address and, for local files, by the real path on disk. decide asks
 * isFileInFolder and isWebAddress, which rest on filePathOfURL and schemeOf, so a change in the
 * parsing changes what a page may open. An address that cannot be parsed or resolved ends as
 * Refuse, unless it equals the page's first one. Nothing is kept between calls.
 */
#include "app/common/JTWebNavigation.h"

#include "platform/foundation/Hex.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace webnavigation {

std::string schemeOf(std::string_view url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        // The character functions of cctype are undefined for negative values, which a plain char
        // can hold.
        unsigned char c = static_cast<unsigned char>(url[i]);
        bool allowed
            = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed)
            return {};
        scheme.push_back(char(std::tolower(c)));
    }
    return scheme;
}

bool isWebAddress(std::string_view url)
{
    std::string scheme = schemeOf(url);
    return scheme == "http" || scheme == "https";
}

std::optional<std::string> filePathOfURL(std::string_view url)
{
    if (schemeOf(url) != "file")
        return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        if (slash == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Cut before decoding, so an escaped "%3F" stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // "%41" becomes 4 * 16 + 1 = 65, "A". An incomplete or malformed escape such as "%4" or
        // "%zz" is kept as it stands.
        if (c == '%' && i + 2 < rest.size()) {
            int hi = foundation::hexDigitValue(rest[i + 1]),
                lo = foundation::hexDigitValue(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                c = char(hi * 16 + lo);
                i += 2;
            }
        }
        // A NUL would end the path early in C file calls, so the path checked and the file opened
        // could differ.
        if (c == '\0')
            return std::nullopt;
        path.push_back(c);
    }
    return path;
}

bool isFileInFolder(std::string_view url, const std::string& folder)
{
    auto path = filePathOfURL(url);
    if (!path || folder.empty())
        return false;
    std::error_code error;
    std::filesystem::path target = std::filesystem::weakly_canonical(*path, error);
    if (error)
        return false;
    // The folder is resolved as well, so one reached through a symbolic link still matches its
    // files.
    std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // Compare whole components: "/home/Documents2" is not inside "/home/Documents".
    auto t = target.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++t) {
        if (r->empty() && std::next(r) == root.end())
            break;  // a trailing separator
        if (t == target.end() || *t != *r)
            return false;
    }
    // Something must be left after the folder's own components: the folder itself does not count
    // as inside.
    return t != target.end();
}

Decision decide(bool browserMode, const FirstRequest& first, const std::string& target,
    const std::string& documentsDir)
{
    // The caller chose the first address itself.
    if (target == first.url)
        return Decision::LoadInPlace;
    // Browser mode ends here, so a local file other than the first address is refused even inside
    // the documents folder.
    if (browserMode)
        return isWebAddress(target) ? Decision::LoadInPlace : Decision::Refuse;
    if (isFileInFolder(target, documentsDir))
        return Decision::LoadInPlace;
    if (!isWebAddress(target))
        return Decision::Refuse;  // app installs, scripts, other apps' schemes, other files
    // Pages of a posted form keep their session in this screen.
    std::string method = first.method;
    std::transform(method.begin(), method.end(), method.begin(), ::toupper);
    if (method == "POST")
        return Decision::LoadInPlace;
    return Decision::OpenNewPage;
}

}  // namespace webnavigation
