// Font naming and resolution. The screens ask for the app's bundled faces by their PostScript
// names; we resolve those to installed fontconfig families once per name.
#include "platform/ui/Font.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Text.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace ui {
namespace {

constexpr const char* kCjkFamily = "Noto Sans CJK SC";

// The app's bundled face names and what stands in for them here.
std::string aliasFor(const std::string& name)
{
    if (name.empty() || name == ".System" || name == "SourceHanSansCN-Normal"
        || name.rfind("FZLTHJW", 0) == 0 || name.rfind("FZLTCHJW", 0) == 0
        || name.rfind("PingFang", 0) == 0 || name == "Helvetica" || name == "HelveticaNeue")
        return kCjkFamily;
    return name;
}

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

std::string resolveFontFamily(const std::string& name)
{
    static std::map<std::string, std::string> cache;
    std::lock_guard lock(cacheMutex());
    if (auto it = cache.find(name); it != cache.end())
        return it->second;

    std::string wanted = aliasFor(name);
    std::string result;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(wanted.c_str()));
        if (pattern) {
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult res;
            FcPattern* match = FcFontMatch(nullptr, pattern, &res);
            FcChar8* family = nullptr;
            if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
                result = reinterpret_cast<const char*>(family);
            if (match)
                FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
    }
    if (result != wanted) {
        // fontconfig always answers something; anything else than the family asked for means
        // the face is not installed, so the text falls back to the system face.
        foundation::logWarning(
            "ui.Font", "font \"" + name + "\" not installed; using " + kCjkFamily);
        result = kCjkFamily;
    }
    cache.emplace(name, result);
    return result;
}

Font::Font(std::string name, double pointSize, Weight weight)
    : name_(std::move(name))
    , pointSize_(pointSize)
    , weight_(weight)
{
    family_ = resolveFontFamily(name_);
    if (name_.find("Bold") != std::string::npos || name_.find("-Medium") != std::string::npos)
        weight_ = Weight::Bold;
}

Font Font::named(std::string name, double pointSize)
{
    return Font(std::move(name), pointSize);
}
Font Font::system(double pointSize)
{
    return Font(".System", pointSize);
}
Font Font::boldSystem(double pointSize)
{
    return Font(".System", pointSize, Weight::Bold);
}

std::string Font::description() const
{
    return family_ + (weight_ == Weight::Bold ? " Bold" : "");
}

double Font::lineHeight() const
{
    return TextMeasurer::shared().lineHeight(*this);
}

}  // namespace ui
