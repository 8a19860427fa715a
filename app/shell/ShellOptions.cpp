#include "app/shell/ShellOptions.h"

#include "platform/ui/Screen.h"

std::optional<ShellOptions> ShellOptions::parse(
    const std::vector<std::string>& args, std::string* error)
{
    ShellOptions o;
    auto fail = [&](std::string message) -> std::optional<ShellOptions> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i], value;
        bool hasInline = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasInline = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasInline)
                return !value.empty();
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--home") {
            if (!takeValue())
                return fail("--home needs a folder");
            o.home = value;
        } else if (a == "--screenshot") {
            if (!takeValue())
                return fail("--screenshot needs a folder");
            o.screenshotDir = value;
        } else if (a == "--screen") {
            if (!takeValue())
                return fail("--screen needs a size such as 375x667");
            auto size = ui::Screen::parseSize(value);
            if (!size)
                return fail("--screen: not a size: " + value);
            o.screen = size;
        } else {
            return fail("unknown option: " + a);
        }
    }
    return o;
}
