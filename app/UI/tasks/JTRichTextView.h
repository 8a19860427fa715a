// A task description shown and edited: text with pictures on lines of their own. Read-only it
// is the header's preview and the description card; editable it gets a header row (cancel,
// confirm) and a tool bar (album, hide keyboard, camera). The document lives in
// RichTextDocument; this view draws it, feeds it keystrokes and fetches its pictures through
// the task logic (http and https only). Main thread only.
#pragma once

#include "app/UI/tasks/internal/TaskDetailRichText.h"
#include "app/common/ImageTextAttachment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTRichTextView;
class RichTextContentView;

class RichTextViewDelegate {
public:
    virtual ~RichTextViewDelegate() = default;
    virtual void richTextViewDidCancel(JTRichTextView&) { }
    virtual void richTextViewWillFinishEdit(JTRichTextView&) { }
};

class JTRichTextView : public ui::View, public ImageAttachementDelegate {
public:
    static constexpr double kHeaderHeight = 60;
    static constexpr double kToolBarHeight = 50;
    static constexpr double kNotComputed = std::numeric_limits<float>::max();

    // A picture still to upload and the attachment that shows it.
    struct AdditionImage {
        std::shared_ptr<ui::Image> image;
        std::shared_ptr<ImageTextAttachment> object;
    };

    // Use create(): the buttons and the document's pictures hold the view weakly.
    [[nodiscard]] static std::shared_ptr<JTRichTextView> create(const ui::Rect& frame);
    ~JTRichTextView() override;
    [[nodiscard]] std::string className() const override { return "JTRichTextView"; }

    // Content ----
    // Replaces the document with the content list (text runs and picture dictionaries) and
    // asks for each "net" picture.
    void setContent(const foundation::Array& content);
    // The document as {"type": "text"|"image", "content": …} items (also kept).
    [[nodiscard]] foundation::Array content();
    [[nodiscard]] const foundation::Array& lastContent() const { return content_; }
    [[nodiscard]] RichTextDocument& document() { return document_; }
    // The "local" pictures in document order.
    [[nodiscard]] std::vector<AdditionImage> additionImageSet() const;
    // Inserts `image` at the cursor; nothing for a null image.
    void insertImage(std::shared_ptr<ui::Image> image, foundation::Dictionary param);

    // State ----
    [[nodiscard]] bool editable() const { return editable_; }
    void setEditable(bool editable);
    [[nodiscard]] bool willBeEditable() const { return willBeEditable_; }
    void setWillBeEditable(bool willBeEditable) { willBeEditable_ = willBeEditable; }
    // Shrinks the view to its content height (never grows it) and lets taps through the text.
    void cutToFit();
    // Computed once, at the first setContent or cutToFit; kNotComputed until then.
    [[nodiscard]] double contentHeight() const { return contentHeight_; }
    ui::Color defaultColor { 0.2, 0.2, 0.2, 1 };
    ui::Font defaultFont = ui::Font::system(15);
    void setDelegate(std::weak_ptr<RichTextViewDelegate> d) { delegate_ = std::move(d); }

    // Parts ----
    [[nodiscard]] const std::shared_ptr<RichTextContentView>& contentView() const
    {
        return contentView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btnCancel() const { return btnCancel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btnEnsure() const { return btnEnsure_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btn4Pic() const { return btn4Pic_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btn4HideKeyboard() const
    {
        return btn4HideKeyboard_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btn4Photo() const { return btn4Photo_; }

    // Tool bar ----
    void pickPicture();
    void takePhoto();
    void hideKeyboard();

    // Overrides of View and ImageAttachementDelegate:
    void layoutSubviews() override;
    std::optional<double> imageMaxWidth4Attachement(ImageTextAttachment&) override;

    // Called by the text area: the document changed or the view should be drawn again.
    void documentChanged();

private:
    explicit JTRichTextView(const ui::Rect& frame);
    void build();
    void restyle();
    void calculateContentHeight();
    [[nodiscard]] double textWidth() const;
    void growToScreenAfterKeyboard();
    void keyboardWillShow(const foundation::Notification& n);
    void insertLocalPicture(const std::shared_ptr<ui::Image>& image);

    RichTextDocument document_;
    foundation::Array content_;
    bool editable_ = false;
    bool willBeEditable_ = false;
    double contentHeight_ = kNotComputed;
    std::weak_ptr<RichTextViewDelegate> delegate_;
    std::shared_ptr<RichTextContentView> contentView_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::View> toolBar_;
    std::shared_ptr<ui::Button> btnCancel_;
    std::shared_ptr<ui::Button> btnEnsure_;
    std::shared_ptr<ui::Button> btn4Pic_;
    std::shared_ptr<ui::Button> btn4HideKeyboard_;
    std::shared_ptr<ui::Button> btn4Photo_;
    std::vector<std::shared_ptr<ui::View>> toolLines_;
};

// The scrolling text area of JTRichTextView: draws the document (text runs and pictures on
// their own lines) and takes keystrokes while the view is editable.
class RichTextContentView : public ui::ScrollView {
public:
    static constexpr ui::EdgeInsets kInset { 10, 15, 10, 15 };
    static constexpr double kLinePadding = 5;
    static constexpr double kPictureGap = 5;

    explicit RichTextContentView(std::weak_ptr<JTRichTextView> owner);
    [[nodiscard]] std::string className() const override { return "RichTextContentView"; }

    // Lays the document out again and sizes the scrolled content to it.
    void refresh();
    // The blocks drawn, top to bottom (for drawing and tests).
    struct Block {
        std::string text;  // empty for a picture
        std::shared_ptr<ImageTextAttachment> picture;
        ui::Rect frame;
    };
    [[nodiscard]] const std::vector<Block>& blocks() const { return blocks_; }

    // Responder: text goes into the document while the owner is editable.
    [[nodiscard]] bool canBecomeFirstResponder() const override;
    [[nodiscard]] bool acceptsText() const override { return canBecomeFirstResponder(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override { insertText("\n"); }
    void touchesEnded(const ui::Touches& t) override;
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    std::weak_ptr<JTRichTextView> owner_;
    std::vector<Block> blocks_;
};
