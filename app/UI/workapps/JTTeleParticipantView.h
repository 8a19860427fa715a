// One person of a phone conference as a tile: a round avatar with the name under it, and three
// switches its owner sets on every layout: a delete mark, a long press, and a shade that dims a
// member who is not in the call. The owner names the tile by its tag (9999 + the person's
// index) and learns of presses through ParticipantDelegate. Tiles are reused: setView refills
// every person-dependent value. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class PXContactUIModel;

class ParticipantDelegate {
public:
    virtual ~ParticipantDelegate() = default;
    virtual void deleteParticipant(long tag) { (void)tag; }
    virtual void longPressParticipant(long tag) { (void)tag; }
};

class JTTeleParticipantView : public ui::View {
public:
    // The tile of a person; `frame` is the owner's (38.4 × 61.4 on a 320-point screen).
    JTTeleParticipantView(const ui::Rect& frame, std::shared_ptr<PXContactUIModel> participant);
    [[nodiscard]] std::string className() const override { return "JTTeleParticipantView"; }

    // Fills (or refills) the tile for `participant`: its picture, else the one at its address
    // (the drawn default meanwhile), else the drawn default of its name; shade hidden.
    void setView(std::shared_ptr<PXContactUIModel> participant);
    void setDeleteEnable(bool enable);
    void setLongPressEnable(bool enable);
    // True: the person is in the call and shows bright.
    void setInCalling(bool inCalling);
    // The name's colour (black unless the owner's background needs another).
    void setNameColor(const ui::Color& color);
    void setParticipantDelegate(std::weak_ptr<ParticipantDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& participant() const
    {
        return participant_;
    }
    [[nodiscard]] bool deleteEnable() const { return deleteEnable_; }
    [[nodiscard]] bool longPressEnable() const { return longPressEnable_; }
    [[nodiscard]] bool inCalling() const { return inCalling_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& avatarButton() const { return avatar_; }
    // The picture inside the avatar button, scaled to its circle.
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& avatarImage() const { return picture_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& shade() const { return shade_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& deleteButton() const { return delete_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::LongPressGestureRecognizer>& longPress() const
    {
        return longPress_;
    }

private:
    void build();
    void longPressChanged(ui::GestureRecognizer& g);

    std::shared_ptr<PXContactUIModel> participant_;
    std::weak_ptr<ParticipantDelegate> delegate_;
    bool deleteEnable_ = false;
    bool longPressEnable_ = false;
    bool inCalling_ = false;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::View> shade_;
    std::shared_ptr<ui::Button> delete_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
};
