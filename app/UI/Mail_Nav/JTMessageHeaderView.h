// The viewer's header in its two forms: short (subject and a one-line summary with " 更多")
// and long (subject, sender, recipients and copies as address tokens, the date, "隐藏").
// Built once per form from the message's header; its height is its content's. Main only.
#pragma once

#include "app/UI/Mail_Nav/model/MailViewerHeader.h"

#include "platform/mail/MessageHeader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTMessageHeaderView : public ui::View {
public:
    enum class Form { Short, Long };
    static constexpr const char* kMoreTitle = " 更多";
    static constexpr const char* kHideTitle = "隐藏";

    struct Actions {
        std::function<void()> toggle;  // " 更多" or "隐藏"
        std::function<void(long tag)> token;  // a tapped address token
    };

    JTMessageHeaderView(Form form, const mail::MessageHeader& header, const std::string& account,
        const mailheader::ContactName& contactName, Actions actions);
    [[nodiscard]] std::string className() const override { return "JTMessageHeaderView"; }

    [[nodiscard]] Form form() const { return form_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& subjectLabel() const { return subject_; }
    // The short form's summary; null in the long form.
    [[nodiscard]] const std::shared_ptr<ui::Label>& summaryLabel() const { return summary_; }
    // " 更多" in the short form, "隐藏" in the long one.
    [[nodiscard]] const std::shared_ptr<ui::Button>& toggleButton() const { return toggle_; }
    // The long form's address tokens in order (sender, "to", copies); empty in the short form.
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& tokens() const { return tokens_; }
    // The long form's row labels in order ("发件人:", "收件人:", "抄    送:", "时    间:").
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Label>>& rowLabels() const
    {
        return rowLabels_;
    }

private:
    double addSubject(const std::string& subject);
    double addSummary(double top, const std::string& text);
    double addRows(double top, const mail::MessageHeader& header, const std::string& account,
        const mailheader::ContactName& contactName);
    void finish(double bottom);

    Form form_;
    Actions actions_;
    std::shared_ptr<ui::Label> subject_;
    std::shared_ptr<ui::Label> summary_;
    std::shared_ptr<ui::Button> toggle_;
    std::vector<std::shared_ptr<ui::Button>> tokens_;
    std::vector<std::shared_ptr<ui::Label>> rowLabels_;
};
