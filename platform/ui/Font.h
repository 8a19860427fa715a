// Fonts by name and point size. Names resolve through fontconfig: the app's own face
// "SourceHanSansCN-Normal" and the system font map to Noto Sans CJK SC; an unknown name falls
// back to the system font with a warning.
#pragma once

#include <string>

namespace ui {

class Font {
public:
    enum class Weight { Regular, Bold };

    Font() = default;
    Font(std::string name, double pointSize, Weight weight = Weight::Regular);

    [[nodiscard]] static Font named(std::string name, double pointSize);
    [[nodiscard]] static Font system(double pointSize);
    [[nodiscard]] static Font boldSystem(double pointSize);

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] double pointSize() const { return pointSize_; }
    [[nodiscard]] Weight weight() const { return weight_; }
    [[nodiscard]] Font withSize(double pointSize) const { return { name_, pointSize, weight_ }; }

    // The fontconfig family that draws this font ("Noto Sans CJK SC").
    [[nodiscard]] const std::string& family() const { return family_; }
    // A pango font description string ("Noto Sans CJK SC Bold 16px"-like); cached per font.
    [[nodiscard]] std::string description() const;
    // Ascent + descent as the text engine lays out one line, in points.
    [[nodiscard]] double lineHeight() const;

    friend bool operator==(const Font& a, const Font& b)
    {
        return a.name_ == b.name_ && a.pointSize_ == b.pointSize_ && a.weight_ == b.weight_;
    }

private:
    std::string name_ = ".System";
    std::string family_ = "Noto Sans CJK SC";
    double pointSize_ = 17;
    Weight weight_ = Weight::Regular;
};

// The family fontconfig picks for `name` after our aliases; empty when fontconfig has nothing.
[[nodiscard]] std::string resolveFontFamily(const std::string& name);

}  // namespace ui
