// A task's description: read-only in a card, edited full-screen in JTRichTextView. Saving
// uploads the new pictures first and then stores the comment naming their links through the
// task logic; a stored save is announced by "descriptionViewDidSave" with the new comment.
// A task without a description opens straight in the editor. The comment is a JSON array of
// {"type": "text"|"image", "content": …}; only its picture links the editor fetches, and only
// over http(s). Main thread only.
#pragma once

#include "app/UI/tasks/JTRichTextView.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTDescriptionViewController : public RXBaseViewController, public RichTextViewDelegate {
public:
    static constexpr const char* kSaveFailedText = "上传描述失败";

    [[nodiscard]] static std::shared_ptr<JTDescriptionViewController> create();
    [[nodiscard]] std::string className() const override { return "JTDescriptionViewController"; }

    // The comment's content list for the editor: text runs as strings, pictures as
    // {"type": "net", "tag": link}; elements without "content" are dropped. nullopt for no
    // comment or one that is not a JSON array of objects.
    [[nodiscard]] static std::optional<foundation::Array> convertDataFromNet(
        const std::optional<std::string>& comment);
    // The editor's content as the comment: pretty JSON, or the empty text for no element.
    [[nodiscard]] static std::string commentFromContent(const foundation::Array& content);

    std::string taskID;
    // Converts and keeps the comment; the editor shows it when it exists.
    void setContent(const std::optional<std::string>& comment);
    void setIsEmpty(bool isEmpty) { isEmpty_ = isEmpty; }
    [[nodiscard]] bool isEmpty() const { return isEmpty_; }
    [[nodiscard]] const foundation::Array& analysizedContent() const { return analysizedContent_; }
    [[nodiscard]] const std::shared_ptr<JTRichTextView>& descriptionView() const
    {
        return descriptionView_;
    }
    [[nodiscard]] const ui::Rect& descViewOrgFrame() const { return descViewOrgFrame_; }
    // The screen the editor is on while editing an existing description (null otherwise).
    [[nodiscard]] const std::shared_ptr<ui::ViewController>& editingScreen() const
    {
        return editingScreen_;
    }

    // The edit button: the editor full-screen on a screen of its own.
    void edit();
    void spreadDescriptionViewWithAnimation(bool animated);
    // Back to the card; `complete` runs at the end.
    void retractDescriptionViewWithComplete(std::function<void()> complete);

    // Overrides of ViewController, the base screen and the editor's delegate:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void rightBtnPressed() override { edit(); }
    void richTextViewDidCancel(JTRichTextView& view) override;
    void richTextViewWillFinishEdit(JTRichTextView& view) override;

private:
    JTDescriptionViewController() = default;
    void leaveEditing();
    void saveFinished();

    foundation::Array analysizedContent_;
    bool isEmpty_ = false;
    bool saving_ = false;
    std::shared_ptr<JTRichTextView> descriptionView_;
    ui::Rect descViewOrgFrame_;
    std::shared_ptr<ui::ViewController> editingScreen_;
};
