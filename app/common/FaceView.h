// The older emotion keyboard of the work circle's comment bar: pages of 20 emotions and a
// delete key, 7 columns by 3 rows on a 320-point-wide strip, with an optional send key. It
// edits its text input directly at the caret. The strip is as many pages wide as the emotions
// fill, so every emotion can be scrolled to. Main thread only.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the keyboard edits: the work circle's text view implements it.
class FaceTextInput {
public:
    virtual ~FaceTextInput() = default;
    [[nodiscard]] virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    // In UTF-16 units.
    [[nodiscard]] virtual foundation::TextRange selectedRange() const = 0;
    virtual void setSelectedRange(foundation::TextRange range) = 0;
};

class FaceViewDelegate {
public:
    virtual ~FaceViewDelegate() = default;
    virtual void sendFaceButtClick(const std::shared_ptr<FaceTextInput>& input) { }
};

// One emotion key: the index of its emotion in the key table.
class FaceViewButton : public ui::Button {
public:
    using ui::Button::Button;
    [[nodiscard]] std::string className() const override { return "FaceViewButton"; }
    int buttonIndex = 0;
    std::shared_ptr<ui::ImageView> imageview;
};

class FaceView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kPageWidth = 320;
    static constexpr double kStripHeight = 165;
    static constexpr int kColumns = 7;
    static constexpr int kSlotsPerPage = 21;
    static constexpr int kEmotionsPerPage = 20;
    static constexpr long kTypeButtonTag = 1001;

    [[nodiscard]] static std::shared_ptr<FaceView> create(
        const ui::Rect& frame, bool isFromMessage);
    explicit FaceView(const ui::Rect& frame);

    [[nodiscard]] std::string className() const override { return "FaceView"; }

    // (Re)builds the pages from the key table.
    void drawfaceview();

    std::shared_ptr<FaceTextInput> inputTextView;
    std::weak_ptr<FaceViewDelegate> delegate;
    // Called after the text changed, with the pressed key.
    std::function<void(ui::Button&)> faceClick;

    [[nodiscard]] const std::vector<std::string>& faceNameArray() const { return faceNameArray_; }
    [[nodiscard]] int pagecount() const { return pagecount_; }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& faceView() const { return faceView_; }
    [[nodiscard]] const std::shared_ptr<ui::PageControl>& facePageControl() const
    {
        return facePageControl_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendButton() const { return sendButton_; }

    // The frame of slot `slot` (0-based, page-major) on the strip.
    [[nodiscard]] static ui::Rect slotFrame(int slot);

    // Key actions.
    void faceButtClick(FaceViewButton& button);
    void faceDeleteButtClick(ui::Button& button);
    void sendFace();

    // Overrides of ScrollViewDelegate:
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    std::vector<std::string> faceNameArray_;
    int pagecount_ = 0;
    std::shared_ptr<ui::ScrollView> faceView_;
    std::shared_ptr<ui::PageControl> facePageControl_;
    std::shared_ptr<ui::Button> sendButton_;
};
