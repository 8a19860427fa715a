// The path from a corp's root department down to the one shown, as a horizontal strip of
// tappable crumbs ("总部•研发部•前端组"). A strip wider than the screen opens scrolled to its
// end. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

class JTBreadCrumbNavigationDelegate {
public:
    virtual ~JTBreadCrumbNavigationDelegate() = default;
    // The tapped crumb's level, 0 for the first element of the path.
    virtual void popToIndex(long index) = 0;
};

class JTBreadCrumbNavigation : public ui::View {
public:
    static constexpr double kFontSize = 14;
    static constexpr const char* kSeparator = "•";

    [[nodiscard]] static std::shared_ptr<JTBreadCrumbNavigation> create(const ui::Rect& frame,
        const std::vector<std::string>& path,
        std::weak_ptr<JTBreadCrumbNavigationDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTBreadCrumbNavigation"; }

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& crumbs() const { return crumbs_; }
    // A crumb's tap, by its tag.
    void breadCrumbAction(long tag);

private:
    JTBreadCrumbNavigation(
        const ui::Rect& frame, std::weak_ptr<JTBreadCrumbNavigationDelegate> delegate);
    void build(const std::vector<std::string>& path);

    std::weak_ptr<JTBreadCrumbNavigationDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::Button>> crumbs_;
};
