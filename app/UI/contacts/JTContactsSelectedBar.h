// The strip above a picker list: the chosen people as a row of round avatars and a search field
// to their right. It only shows and reports: a tap on an avatar asks the picker to drop that
// person, typing in its own field hands the text on. The picker owns the selection and calls
// refreshView after each change. Only the avatars in sight exist and only their people are
// asked for (a picking may hold tens of thousands of people); scrolling fills in the others and
// recycles those that leave. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactsSelectedBarSource.h"
#include "app/common/JTContactSelector.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTAvatarImageView;

class JTContactsSelectedBarDelegate {
public:
    virtual ~JTContactsSelectedBarDelegate() = default;
    virtual void textFieldTextDidChange(const std::string& text) = 0;
    // nullopt: the delegate does not take avatar taps.
    virtual std::optional<bool> deleteItemContacterID(const std::shared_ptr<JTContacter>&)
    {
        return std::nullopt;
    }
};

class JTContactsSelectedBar : public ui::View,
                              public ui::TextFieldDelegate,
                              public ui::ScrollViewDelegate {
public:
    // `selectedDic` is the picker's selection, read at every redraw (in id order) and never
    // changed here.
    [[nodiscard]] static std::shared_ptr<JTContactsSelectedBar> create(const ui::Rect& frame,
        std::shared_ptr<JTContacterMap> selectedDic, bool hasSearchBar,
        std::weak_ptr<JTContactsSelectedBarDelegate> delegate);
    // The same over any selection; nullptr shows nobody.
    [[nodiscard]] static std::shared_ptr<JTContactsSelectedBar> create(const ui::Rect& frame,
        std::shared_ptr<JTContactsSelectedBarSource> source, bool hasSearchBar,
        std::weak_ptr<JTContactsSelectedBarDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTContactsSelectedBar"; }

    void refreshView();
    // Empties the field without telling the delegate.
    void cleanFilter();
    // While stopped, typing in the field is not handed on.
    void removeTextFieldObservation() { observing_ = false; }
    void recoveryTextFieldObservation() { observing_ = true; }
    [[nodiscard]] bool isObservingText() const { return observing_; }

    [[nodiscard]] const std::shared_ptr<ui::TextField>& searchTextField() const { return field_; }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    // The avatars in sight, left to right.
    [[nodiscard]] const std::vector<std::shared_ptr<JTAvatarImageView>>& avatars() const
    {
        return shown_;
    }
    // The place among all chosen people of avatars().front().
    [[nodiscard]] std::size_t firstShownIndex() const { return first_; }
    // What a tap on avatar `index` of avatars() does.
    void tapAvatar(std::size_t index);

    // Overrides of TextFieldDelegate and ScrollViewDelegate:
    std::optional<bool> textFieldShouldReturn(ui::TextField& field) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    explicit JTContactsSelectedBar(const ui::Rect& frame);
    void textChanged();
    // Makes the avatars in sight of the scroll view exist; `recycleAll` first lets every one go
    // (the people changed).
    void fillVisible(bool recycleAll);
    [[nodiscard]] std::shared_ptr<JTAvatarImageView> avatarFor(
        std::size_t index, std::vector<std::shared_ptr<JTAvatarImageView>>& spare);

    std::shared_ptr<JTContactsSelectedBarSource> source_;
    std::weak_ptr<JTContactsSelectedBarDelegate> delegate_;
    bool hasSearchBar_ = false;
    bool observing_ = false;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    // How many people were chosen at the last refreshView.
    std::size_t count_ = 0;
    // The avatars in sight, of the people from first_ on.
    std::vector<std::shared_ptr<JTAvatarImageView>> shown_;
    std::size_t first_ = 0;
    std::vector<std::shared_ptr<JTAvatarImageView>> spare_;
};
