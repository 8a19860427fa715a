// The quoted mail in a task's header: "在<date>，<sender>写道：", the subject with its time and
// the text summary, on grey under a quotation mark. A tap hands the mail's "html" address to
// the delegate, which opens it (http(s) only). Main thread only.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTMail2TaskSummaryView;

class Mail2TaskSummaryViewDelegate {
public:
    virtual ~Mail2TaskSummaryViewDelegate() = default;
    // `html`: the quote's "html" text as it came.
    virtual void mail2TaskSummaryViewDidTapInContent(JTMail2TaskSummaryView&, const std::string&) {
    }
};

class JTMail2TaskSummaryView : public ui::View {
public:
    // Sized by its content: `width` wide, as high as the summary needs.
    [[nodiscard]] static std::shared_ptr<JTMail2TaskSummaryView> create(
        double width, const foundation::Dictionary& data);
    JTMail2TaskSummaryView(double width, const foundation::Dictionary& data);
    [[nodiscard]] std::string className() const override { return "JTMail2TaskSummaryView"; }

    void setDelegate(std::weak_ptr<Mail2TaskSummaryViewDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const foundation::Dictionary& data() const { return data_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& headLb() const { return headLb_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& subjectLb() const { return subjectLb_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLb() const { return timeLb_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& summaryLb() const { return summaryLb_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& tapButton() const { return tapButton_; }

    // "yyyy年MM月dd日 HH:mm" of a quote's "time" (milliseconds, number or text); "" without one.
    [[nodiscard]] static std::string formattedTime(const foundation::Value& millis);
    void tapInContent();

private:
    double width_;
    foundation::Dictionary data_;
    std::weak_ptr<Mail2TaskSummaryViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> headIV_;
    std::shared_ptr<ui::Label> headLb_;
    std::shared_ptr<ui::Label> subjectLb_;
    std::shared_ptr<ui::Label> timeLb_;
    std::shared_ptr<ui::Label> summaryLb_;
    std::shared_ptr<ui::Button> tapButton_;
};
