// A plain row of a small picture and a name: department rows of the department browser and the
// root department row of the corp address book page. Setting a property shows it at once.
// Main thread only.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTCommonCellWithAvatarAndName : public ui::TableViewCell {
public:
    JTCommonCellWithAvatarAndName(ui::TableViewCellStyle style, std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTCommonCellWithAvatarAndName"; }

    void setAvatar(std::shared_ptr<ui::Image> avatar);
    void setName(const std::string& name);
    void setTextColor(const ui::Color& color);
    void setFont(const ui::Font& font);

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& avatarView() const { return avatarView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLb() const { return nameLb_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& sepLine() const { return sepLine_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLb_;
    std::shared_ptr<ui::View> sepLine_;
};
