// The composer's page: the header of recipient rows (rebuilt from the rows after every change),
// the subject, the attachment button, the suggestions and the body editor, with the keyboard
// allowance while something is edited. Sending and drafts are in JTMessageEditVCSend.cpp.
#include "app/UI/Mail_Nav/JTMessageEditVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/common/Alert.h"
#include "app/common/JTNavigationStyle.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

using layout::scaled;
using mailcompose::RecipientRow;

constexpr const char* kAppFont = "SourceHanSansCN-Normal";
const ui::Color kBlue = ui::Color::rgb(59, 160, 237);
const ui::Color kDark = ui::Color::rgb(51, 51, 51);

// The position in this array is the row's index in fields_, tokens_ and addButtons_. buildPage()
// stores a field under the enum's own value, while createTableHeaderDetailView() and rowOf() go by
// the position here, so the two must agree: reordering one without the other would pair a label
// with another row's field.
constexpr RecipientRow kRows[] = { RecipientRow::To, RecipientRow::Cc, RecipientRow::Bcc };
constexpr const char* kRowLabels[] = { "收件人:", "抄    送:", "密    送:" };

// The height left for the page on this screen: a 568-point screen gives 568 − 64 = 504, a
// 736-point one 736 − 62 = 674.
double pageHeight()
{
    ui::Size screen = ui::Screen::size();
    return screen.height - (screen.height == 736 ? 62 : 64);
}

// A row's label on its 60 × 18 (scaled) design box. The 15-point line is taller than that box
// (on a 568-point screen by a quarter), so the label grows about the box's middle to one whole
// line: its strokes are drawn whole and the text stays where the design puts it.
std::shared_ptr<ui::Label> headerLabel(const std::string& text, double x, double y)
{
    const ui::Font font = ui::Font::named(kAppFont, 15);
    const double design = scaled(18);
    // With a design box of 18 and a line of 22 the label becomes 22 tall and starts (18 − 22) / 2
    // = 2 points higher, so its middle stays put. Where the line fits the box, the offset is 0.
    const double height = std::max(design, font.lineHeight());
    auto label = std::make_shared<ui::Label>(ui::Rect { x, y + (design - height) / 2, 60, height });
    label->setText(text);
    label->setFont(font);
    label->setTextColor(ui::Color::rgb(153, 153, 153));
    return label;
}

// Takes the right edge, not a width: the line runs from x to right.
std::shared_ptr<ui::View> separator(double x, double y, double right)
{
    auto line = std::make_shared<ui::View>(ui::Rect { x, y, right - x, 0.5 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    return line;
}

}  // namespace

std::shared_ptr<ui::ViewController> mailroutes::makeComposer(const MailComposeRequest& request)
{
    return JTMessageEditVC::create(request);
}

// The page hands out weak pointers to itself through shared_from_this(), so it has to be owned by
// a shared_ptr. That is also why the views are built in viewDidLoad() and not in the constructor,
// where shared_from_this() does not work yet.
std::shared_ptr<JTMessageEditVC> JTMessageEditVC::create(MailComposeRequest request)
{
    return std::shared_ptr<JTMessageEditVC>(new JTMessageEditVC(std::move(request)));
}

// Each initializer reads the member before it: the parameter is moved from by then, so the prefill
// is made from request_, and the recipients from prefill_. Members are initialized in the order
// the class declares them, so that order has to stay request_, prefill_, recipients_.
JTMessageEditVC::JTMessageEditVC(MailComposeRequest request)
    : request_(std::move(request))
    , prefill_(mailcompose::makePrefill(request_))
    , recipients_(prefill_.to, prefill_.cc, prefill_.bcc)
{
    // chosen_ stays null when the mail brings no attachments, and then there is no attachment
    // button either. Once made it remains, even with nothing chosen, while prefill_.attachments
    // keeps the full list to choose from.
    if (!prefill_.attachments.empty())
        chosen_ = std::make_shared<std::vector<mail::Part>>(prefill_.attachments);
}

JTMessageEditVC::~JTMessageEditVC()
{
    if (sheet_)
        sheet_->removeFromSuperview();
}

// Page --------------------------------------------------------------------------------------

void JTMessageEditVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(prefill_.title, std::nullopt, std::nullopt, "取消", "发送");
    // The order matters: buildPage() makes the views, createTableHeaderDetailView() gives them
    // their frames, and the loaded body is put into body_, which must exist by then.
    buildPage();
    createTableHeaderDetailView();
    if (prefill_.loadsBody)
        loadBody();
}

// Creates the views that live as long as the page. The recipient fields, the subject and the
// attachment button get neither a frame nor a superview here; the first
// createTableHeaderDetailView() places them in header_.
void JTMessageEditVC::buildPage()
{
    const double width = ui::Screen::size().width;
    page_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, width, pageHeight() });
    page_->setBackgroundColor(ui::Color::white());
    view()->addSubview(page_);

    header_ = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 0 });
    page_->addSubview(header_);

    // The closures below are kept by views that this page owns. A strong pointer in them would
    // form a cycle and the page would never be freed.
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    auto delegate = std::weak_ptr<ui::TextFieldDelegate>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    for (RecipientRow row : kRows) {
        auto field = std::make_shared<JTBackSpaceTextField>();
        field->font = ui::Font::named(kAppFont, 14);
        field->textColor = kDark;
        field->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
        field->keyboard = ui::KeyboardType::EmailAddress;
        field->setDelegate(delegate);
        // The raw pointer is the field's own address, held in an action of that same field, so it
        // is not used after the field is gone; a shared_ptr here would make the field keep itself
        // alive.
        field->addAction(
            [weak, raw = field.get()](ui::Control&) {
                if (auto self = weak.lock())
                    self->textFieldDidChange(*raw);
            },
            ui::ControlEvent::EditingChanged);
        fields_[static_cast<std::size_t>(row)] = field;
    }
    subject_ = std::make_shared<ui::TextField>();
    subject_->font = ui::Font::named(kAppFont, 15);
    subject_->textColor = kDark;
    subject_->setText(prefill_.subject);
    subject_->setDelegate(delegate);

    if (chosen_) {
        attachmentBtn_ = std::make_shared<ui::Button>();
        attachmentBtn_->titleLabel().setFont(ui::Font::system(10));
        attachmentBtn_->setTitleColor(kBlue);
        attachmentBtn_->setTitle(std::to_string(chosen_->size()) + "个附件");
        attachmentBtn_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->addAttachmentAction();
            },
            ui::ControlEvent::TouchUpInside);
    }

    body_ = std::make_shared<JTMailBodyView>();
    body_->font = ui::Font::system(20);
    body_->onBeginEditing = [weak] {
        if (auto self = weak.lock())
            self->beganEditing(*self->body_);
    };
    body_->onEndEditing = [weak] {
        if (auto self = weak.lock())
            self->endedEditing();
    };
    // A new mail starts with the signature. For the other kinds the text comes later, through
    // bodyArrived().
    if (request_.kind == MailComposeRequest::Kind::New)
        body_->setDocument(mailcompose::signatureDocument());
    page_->addSubview(body_);

    // The x and the width set here stay for good; textFieldDidChange() replaces the top and the
    // height whenever it shows the list.
    search_ = std::make_shared<ui::TableView>(ui::Rect {
        0, scaled(44), width, std::max(0.0, pageHeight() - scaled(44) - kKeyboardAllowance) });
    search_->setBackgroundColor(ui::Color::white(1, 0.9));
    // textFieldDidChange() computes the list's height with the same 40, so both must change
    // together.
    search_->rowHeight = 40;
    search_->setDataSource(std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    search_->setDelegate(std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    search_->setHidden(true);
    page_->addSubview(search_);
}

// Rebuilds the header from recipients_. Labels, tokens, add buttons and separators are thrown away
// and made anew, while the text fields and the attachment button are merely moved, so the typed
// text and the keyboard focus survive a rebuild in the middle of editing. Call it after a change
// of the recipients, since the tokens carry positions in their row.
void JTMessageEditVC::createTableHeaderDetailView()
{
    if (!header_)
        return;
    const double width = ui::Screen::size().width;
    const double left = scaled(14);
    const double right = width - scaled(14);  // tokens and fields end here
    const double gap = scaled(6);
    const double tokenHeight = scaled(18);
    const double fieldHeight = scaled(44);
    const double addSize = scaled(44);
    const double lineGap = scaled(13);
    const ui::Font tokenFont = ui::Font::named(kAppFont, 10);

    for (auto& part : headerParts_)
        part->removeFromSuperview();
    headerParts_.clear();
    // What goes through here is removed by the next rebuild; views that must stay are added to
    // header_ directly.
    auto add = [&](std::shared_ptr<ui::View> v) {
        header_->addSubview(v);
        headerParts_.push_back(std::move(v));
    };
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));

    // y is the top of a row's 18-point text line, and the 44-point field is centred on it. At
    // scale 1 the first row has y = 13, so its field starts at 13 + 9 − 22 = 0 and ends at 44; the
    // next y is 44 + 13 = 57, and rows of one line repeat every 44 points.
    double y = scaled(13);
    for (std::size_t r = 0; r < mailcompose::kRecipientRowCount; ++r) {
        const RecipientRow row = kRows[r];
        add(headerLabel(kRowLabels[r], left, y));
        auto& tokens = tokens_[r];
        tokens.clear();
        const double firstX = left + 60 + gap;
        double x = firstX;
        double lineTop = y;
        // Whether a token was really placed in this row; a row whose addresses are all skipped
        // below counts as empty.
        bool any = false;
        const auto& addresses = recipients_.addresses(row);
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            // Skipped in the drawing, but i still counts it, so the tags and highlights of the
            // tokens after it match their places in recipients_.
            if (mailcompose::isUndisclosed(addresses[i]))
                continue;
            std::string title = mailcompose::tokenTitle(addresses[i], request_.userName,
                [this](const std::string& mailbox) { return contactName(mailbox); });
            double w = ui::TextMeasurer::shared().measure(title, tokenFont).width + 10;
            if (any && x + w + gap > right) {
                x = firstX;
                lineTop += tokenHeight + lineGap;
            }
            auto token = std::make_shared<ui::Button>(ui::Rect { x, lineTop, w, tokenHeight });
            token->setTitle(title);
            token->setTitleColor(kDark);
            token->titleLabel().setFont(tokenFont);
            token->setBorderWidth(1);
            token->setBorderColor(kBlue.withAlpha(0.3));
            token->setCornerRadius(1.5);
            token->setBackgroundColor(recipients_.isHighlighted(row, i)
                    ? ui::Color::rgb(170, 204, 255)
                    : kBlue.withAlpha(0.2));
            // The tag holds row and index, and a tap turns it back into an address with
            // addressForTag(). It describes the list as it is now: without a rebuild after a
            // removal, a tap could open the wrong contact.
            const int tag = mailcompose::ComposerRecipients::tagFor(row, i);
            token->setTag(tag);
            token->addAction(
                [weak, tag](ui::Control&) {
                    if (auto self = weak.lock())
                        self->showContactInfo(tag);
                },
                ui::ControlEvent::TouchUpInside);
            add(token);
            tokens.push_back(token);
            x += w + gap;
            any = true;
        }
        // The field follows the last token, or starts a line of its own when too little room
        // is left.
        double fieldX = x;
        double centre = lineTop + tokenHeight / 2;
        // With right at 361 and x at 300 there are 61 points left, less than 80, so the field
        // moves to the next line at 74. A row without tokens keeps its field beside the label.
        if (any && right - x < scaled(80)) {
            fieldX = left + 60;
            lineTop += tokenHeight + lineGap;
            centre = lineTop + tokenHeight / 2;
        }
        const double fieldY = centre - fieldHeight / 2;
        const double addX = width - addSize;
        auto& field = fields_[r];
        // The field ends 14 points (scaled) before the add button: at scale 1 on a 375-point
        // screen an empty row gets 331 − 14 − 80 = 237. The floor of 0 keeps a narrow screen from
        // producing a negative width.
        field->setFrame({ fieldX, fieldY, std::max(0.0, addX - scaled(14) - fieldX), fieldHeight });
        // True on the first pass; later rebuilds find the field in place and leave it there, so it
        // does not lose the keyboard.
        if (!field->superview())
            header_->addSubview(field);
        // It shares fieldY with the field, so in a row of several token lines it stands beside the
        // last one.
        auto addBtn = std::make_shared<ui::Button>(ui::Rect { addX, fieldY, addSize, addSize });
        addBtn->setImage(ui::Image::named("mail_icon_add"));
        addBtn->setImage(ui::Image::named("mail_icon_click-add"), ui::ControlState::Highlighted);
        addBtn->addAction(
            [weak, row](ui::Control&) {
                if (auto self = weak.lock())
                    self->addContacterAction(row);
            },
            ui::ControlEvent::TouchUpInside);
        add(addBtn);
        addButtons_[r] = addBtn;
        const double bottom = fieldY + fieldHeight;
        add(separator(left, bottom, width));
        // Derived from the last line of the row, so a row that wrapped pushes the rows below it
        // down.
        y = bottom + lineGap;
    }

    // Subject row.
    add(headerLabel("主    题:", left, y));
    const double centre = y + tokenHeight / 2;
    const double fieldY = centre - fieldHeight / 2;
    const double subjectX = left + 60 + gap;
    const double rowRight = left + scaled(355);
    double subjectRight = rowRight;
    if (attachmentBtn_) {
        // The count fills most of its 44-point button: the subject (and its caret) ends a gap
        // before the count's first letter, and a count wider than the button widens it leftwards
        // rather than being cut.
        const double countWidth = attachmentBtn_->titleLabel().sizeThatFits({ 0, 0 }).width;
        // The count is centred in its button, so its first letter stands at rowRight −
        // (buttonWidth + countWidth) / 2. With a button of 44 and a count of 30 that is 37 points
        // before the row's end, and the subject stops a gap earlier; with a count of 50 the button
        // is 50 wide and the letter starts at its left edge.
        const double buttonWidth = std::max(scaled(44), countWidth);
        attachmentBtn_->setFrame({ rowRight - buttonWidth, fieldY, buttonWidth, scaled(44) });
        subjectRight = rowRight - (buttonWidth + countWidth) / 2 - gap;
        if (!attachmentBtn_->superview())
            header_->addSubview(attachmentBtn_);
    }
    subject_->setFrame({ subjectX, fieldY, std::max(0.0, subjectRight - subjectX), fieldHeight });
    if (!subject_->superview())
        header_->addSubview(subject_);
    const double bottom = fieldY + fieldHeight;
    add(separator(left, bottom, width));
    header_->setFrame({ 0, 0, width, bottom + lineGap });
    layoutPage();
    // More or fewer token lines may have moved the edited row, so it is brought back into view.
    // textFieldDidEndEditing() clears isEditing_ before it rebuilds, so leaving a field does not
    // scroll here.
    if (isEditing_) {
        for (const auto& field : fields_) {
            if (field->isEditing())
                reveal(frameInPage(*field));
        }
    }
}

// Stacks the body under the header and sizes the content. It must run after a change of the
// header's height, the body's text or isEditing_, as reveal() clamps to the content size set here.
void JTMessageEditVC::layoutPage()
{
    if (!page_)
        return;
    const double width = ui::Screen::size().width;
    const double headerHeight = header_->frame().height();
    // At least as tall as the page, so the empty space below a short text belongs to the editor
    // too.
    const double bodyHeight = std::max(body_->heightThatFits(width - 20), page_->bounds().height());
    body_->setFrame({ 10, headerHeight, width - 20, bodyHeight });
    // While editing, the extra room lets the end of the body scroll up above the keyboard.
    page_->setContentSize(
        { width, headerHeight + bodyHeight + (isEditing_ ? kKeyboardAllowance : 0) });
}

// The result is in the page's content coordinates, the ones contentOffset() counts in, so it can
// be compared with an offset directly.
ui::Rect JTMessageEditVC::frameInPage(const ui::View& v) const
{
    return v.convertRectTo(v.bounds(), page_.get());
}

// Moves the view's top to the page's top even if it is already visible, unlike reveal(): the
// suggestions need the room below the edited row.
void JTMessageEditVC::scrollToTop(const ui::View& v)
{
    page_->setContentOffset({ 0, frameInPage(v).y() }, true);
}

double JTMessageEditVC::visiblePageHeight() const
{
    // The keyboard area stands at the window's bottom; the page may reach under it.
    const double height = page_->bounds().height();
    const ui::Window* window = page_->window();
    // Without a window there is nothing to measure against, so the page is taken to end at the
    // window's bottom.
    if (!window)
        return std::max(0.0, height - kKeyboardAllowance);
    const double pageBottom = page_->convertRectTo(page_->bounds(), nullptr).maxY();
    const double keyboardTop = window->bounds().height() - kKeyboardAllowance;
    // Subtracts the part of the page that reaches under the keyboard. Were the allowance 250 in a
    // 568-point window, the keyboard would start at 318; a 504-point page ending at 568 would lose
    // 250 and show 254. A page ending above the keyboard loses nothing.
    return std::max(0.0, height - std::max(0.0, pageBottom - keyboardTop));
}

void JTMessageEditVC::reveal(const ui::Rect& area)
{
    // What shows above the keyboard area stays where it is: a field the user tapped stays under
    // the finger, and the rows around it stay within reach.
    const double offset = page_->contentOffset().y;
    const double visible = visiblePageHeight();
    double wanted = offset;
    // With offset 0 and 254 points visible, an area from 300 to 344 gives 344 − 254 = 90. An area
    // from 300 to 700 first gives 446, and the next test pulls it back to 300: when not everything
    // fits, the top wins.
    if (area.maxY() > offset + visible)
        wanted = area.maxY() - visible;
    if (area.y() < wanted)
        wanted = area.y();
    // Uses the page's full height, not the visible one, because layoutPage() has already added the
    // keyboard's room to the content; taking it off here as well would allow scrolling past the
    // end.
    const double most = std::max(0.0, page_->contentSize().height - page_->bounds().height());
    wanted = std::clamp(wanted, 0.0, most);
    if (wanted != offset)
        page_->setContentOffset({ 0, wanted }, true);
}

// Body ----------------------------------------------------------------------------------------

void JTMessageEditVC::loadBody()
{
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    // The source's own body, not the rendering's attachment lines: saved or quoted again, they
    // would turn into text of the mail.
    if (request_.keptID) {
        // A kept draft is its own bytes, read off the main thread.
        foundation::DispatchQueue::global(foundation::QueuePriority::High)
            ->async([weak, data = request_.keptData] {
                // Stays empty when the bytes cannot be parsed; bodyArrived() is then not called
                // and the editor keeps what it has.
                std::optional<std::string> html;
                if (auto parsed = mail::MessageParser::parse(data); parsed.ok())
                    html = mailcompose::editableBodyHtml(
                        parsed.value().htmlBodyRendering(), parsed.value().mainPart());
                // The views belong to the main thread, so the HTML goes back there, and the page
                // is looked up then, as it may have been closed during the parsing.
                foundation::DispatchQueue::main()->async([weak, html = std::move(html)] {
                    auto self = weak.lock();
                    if (self && html)
                        self->bodyArrived(*html);
                });
            });
        return;
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    // Below the limit the whole message is fetched and parsed, and its parser supplies both the
    // HTML and the main part. From the limit on just the HTML body is asked for, and the main part
    // comes from the message in the request. Without a result, either way leaves the editor as it
    // is.
    if (request_.message.size < mailcompose::kParsedBodyLimit) {
        engine->loadMessageParser(request_.userName, request_.message, request_.folderPath,
            [weak](const std::optional<mail::MessageParser>& parser) {
                auto self = weak.lock();
                if (self && parser)
                    self->bodyArrived(mailcompose::editableBodyHtml(
                        parser->htmlBodyRendering(), parser->mainPart()));
            });
    } else {
        engine->loadHtmlBody(request_.userName, request_.message, request_.folderPath,
            [weak](std::optional<std::string> html) {
                auto self = weak.lock();
                if (self && html)
                    self->bodyArrived(mailcompose::editableBodyHtml(
                        std::move(*html), self->request_.message.mainPart));
            });
    }
}

// Builds the text in the order typed text, quote header, body. It appends to what the editor
// holds, so a second call for the same mail would put the body in twice.
void JTMessageEditVC::bodyArrived(const std::string& html)
{
    auto document = mailcompose::MailBodyDocument::fromHtml(mailcompose::preparedBodyHtml(html));
    if (prefill_.quotesBody) {
        auto quoted = mailcompose::quoteHeader(request_.message);
        quoted.append(document);
        document = std::move(quoted);
    }
    // Text typed before the body arrived stays in front of it.
    auto typed = body_->document();
    typed.append(document);
    body_->setDocument(std::move(typed));
    layoutPage();
}

// Editing -------------------------------------------------------------------------------------

void JTMessageEditVC::beganEditing(const ui::View& edited)
{
    // Set before layoutPage(), which adds the keyboard's room to the content for this flag;
    // without that room reveal() could not scroll far enough for a view near the end.
    isEditing_ = true;
    layoutPage();
    if (&edited != body_.get()) {
        reveal(frameInPage(edited));
        return;
    }
    // The body is taller than the page: its caret is what must show, and a tap places it only
    // after the body took the keyboard.
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    foundation::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        // Editing may have ended before this block runs; scrolling to the caret would then move a
        // page nobody is editing.
        if (!self || !self->isEditing_)
            return;
        // The caret's rectangle is in window coordinates (the nullptr), so it is converted to the
        // page's content before reveal() compares it with the offset. Without a caret nothing
        // scrolls.
        if (auto caret = self->body_->textInputRect())
            self->reveal(self->page_->convertRectFrom(*caret, nullptr));
    });
}

void JTMessageEditVC::endedEditing()
{
    isEditing_ = false;
    layoutPage();
}

// Empty for a field that is not a recipient row, such as the subject; the delegate methods tell
// the two apart by this.
std::optional<JTMessageEditVC::Row> JTMessageEditVC::rowOf(const ui::TextField& field) const
{
    for (std::size_t r = 0; r < fields_.size(); ++r) {
        if (fields_[r].get() == &field)
            return kRows[r];
    }
    return std::nullopt;
}

void JTMessageEditVC::textFieldDidBeginEditing(ui::TextField& field)
{
    beganEditing(field);
    // Text left in the field from before, such as an address that was refused, gets its
    // suggestions back without a new keystroke.
    if (rowOf(field) && !field.text().empty())
        textFieldDidChange(field);
}

void JTMessageEditVC::textFieldDidEndEditing(ui::TextField& field)
{
    if (auto row = rowOf(field)) {
        // Leaving the field (a tap on the subject or the body) ends the address typed in it,
        // as Return does; text that is no address stays for the user to mend.
        if (!field.text().empty()
            && recipients_.commitText(*row, field.text()) != mailcompose::ReturnResult::Invalid)
            field.setText("");
        recipients_.fieldEndedEditing(*row);
    } else {
        for (RecipientRow r : kRows)
            recipients_.fieldEndedEditing(r);
    }
    // The list goes first, which turns the page's scrolling on again; then isEditing_ is cleared,
    // so that the rebuild does not scroll back to a field.
    hideSuggestions();
    endedEditing();
    createTableHeaderDetailView();
}

std::optional<bool> JTMessageEditVC::shouldChangeCharacters(
    ui::TextField& field, foundation::TextRange range, const std::string& replacement)
{
    auto row = rowOf(field);
    if (row && field.text().empty() && range.location == 0 && range.length == 0
        && replacement.empty()) {
        // Backspace in the empty field: select, then remove, the row's last recipient.
        if (recipients_.backspaceInEmptyField(*row) != mailcompose::BackspaceResult::Nothing)
            createTableHeaderDetailView();
        // Refused, since an empty field has no character to delete; the key press was spent on the
        // recipients.
        return false;
    }
    // Read before textChanged(), which may end the selection. The rebuild is needed just to
    // repaint a token that was selected, so ordinary typing does not pay for one.
    bool hadSelection = false;
    for (RecipientRow r : kRows)
        hadSelection = hadSelection || recipients_.selectedToken(r).has_value();
    recipients_.textChanged();
    if (hadSelection)
        createTableHeaderDetailView();
    return true;
}

// Return ends the address in a recipient row. An invalid one raises an alert and stays in the
// field to be corrected; an address already in the row is cleared away like one just added.
std::optional<bool> JTMessageEditVC::textFieldShouldReturn(ui::TextField& field)
{
    auto row = rowOf(field);
    if (!row) {
        hideSuggestions();
        return true;
    }
    switch (recipients_.commitText(*row, field.text())) {
    case mailcompose::ReturnResult::Invalid:
        showAlert("地址输入有误");
        return false;
    case mailcompose::ReturnResult::Added:
    case mailcompose::ReturnResult::AlreadyThere:
        // Emptied before the keyboard is given up: textFieldDidEndEditing() commits whatever text
        // it still finds, and would hand in the same address again.
        field.setText("");
        field.resignFirstResponder();
        hideSuggestions();
        createTableHeaderDetailView();
        return true;
    }
    return true;
}

// Suggestions ---------------------------------------------------------------------------------

void JTMessageEditVC::textFieldDidChange(ui::TextField& field)
{
    auto row = rowOf(field);
    if (!row)
        return;
    if (field.text().empty()) {
        hideSuggestions();
        return;
    }
    // Remembered for didSelectRow(), which learns from it the row a tapped person goes to.
    searchRow_ = row;
    searchArray_.clear();
    if (auto store = JTContactsDatabase::create())
        searchArray_ = store->searchLocalContacterWithEmail(field.text(), store->corpID());
    // An empty list would only cover the form and swallow the taps meant for the subject.
    if (searchArray_.empty()) {
        hideSuggestions();
        return;
    }
    scrollToTop(field);
    // The list is placed at a fixed spot of the content, so the page must not scroll beneath it.
    // hideSuggestions() undoes this; hiding the list in some other way would leave the page stuck.
    page_->scrollEnabled = false;
    // The list hangs below the edited row, wherever the page has scrolled it, no taller than
    // its rows, so the form below stays within reach.
    const double most = std::max(0.0, pageHeight() - scaled(44) - kKeyboardAllowance);
    // Three matches give 120 points; a long list stops at the room above the keyboard and scrolls
    // within itself.
    const double height = std::min(most, static_cast<double>(searchArray_.size()) * 40);
    ui::Rect frame = search_->frame();
    search_->setFrame({ frame.x(), page_->contentOffset().y + scaled(44), frame.width(), height });
    search_->setHidden(false);
    page_->addSubview(search_);  // above the body
    search_->reloadData();
}

void JTMessageEditVC::hideSuggestions()
{
    if (!search_)
        return;
    search_->setHidden(true);
    // Emptied before reloadData(), so the table asks for no rows, and the people of the last
    // search are not kept.
    searchArray_.clear();
    searchRow_.reset();
    search_->reloadData();
    page_->scrollEnabled = true;
}

long JTMessageEditVC::numberOfRowsInSection(ui::TableView&, long /*section*/)
{
    return static_cast<long>(searchArray_.size());
}

std::shared_ptr<ui::TableViewCell> JTMessageEditVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = table.dequeueReusableCell("searchCellReuseIdentifier");
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(
            ui::TableViewCellStyle::Subtitle, "searchCellReuseIdentifier");
    const auto& person = searchArray_.at(static_cast<std::size_t>(path.row));
    // A reused cell still shows another person, so both texts are set again for each row.
    cell->textLabel().setText(person->name);
    cell->textLabel().setTextColor(kBlue);
    cell->detailTextLabel().setText(person->email);
    cell->detailTextLabel().setTextColor(kBlue);
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void JTMessageEditVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (!searchRow_ || path.row < 0 || static_cast<std::size_t>(path.row) >= searchArray_.size())
        return;
    const auto& person = searchArray_[static_cast<std::size_t>(path.row)];
    const Row row = *searchRow_;
    // person refers into searchArray_, which hideSuggestions() clears, and searchRow_ is reset
    // there too. So the row is copied and the address added before the list is hidden.
    recipients_.addAddress(row, { person->name, person->email });
    textField(row)->setText("");
    hideSuggestions();
    createTableHeaderDetailView();
}

// Tokens and the picker -----------------------------------------------------------------------

std::string JTMessageEditVC::contactName(const std::string& mailbox)
{
    // The header is rebuilt on many keystrokes; each address is looked up once per screen.
    if (auto known = contactNames_.find(mailbox); known != contactNames_.end())
        return known->second;
    std::string name;
    if (auto store = JTContactsDatabase::create()) {
        if (auto person = store->getLocalContacterWithEmail(mailbox))
            name = person->name;
    }
    // An empty name is stored as well, so an address without a contact is not looked up again. A
    // contact saved while the composer is open therefore does not change its token.
    contactNames_.emplace(mailbox, name);
    return name;
}

// A tag that no longer matches a recipient does nothing.
void JTMessageEditVC::showContactInfo(int tag)
{
    auto address = recipients_.addressForTag(tag);
    if (!address)
        return;
    auto page = mailroutes::makeMailContact(address->mailbox, address->displayName);
    if (auto nav = navigationController(); nav && page)
        nav->pushViewController(page, true);
}

void JTMessageEditVC::addContacterAction(Row row)
{
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    JTContactSelectorRequest request;
    request.callBack = [weak, row](std::optional<JTContacterMap> people) {
        auto self = weak.lock();
        if (!self)
            return;
        // The picker closes in either case; an empty result means there is nobody to add.
        self->dismissViewController(true);
        if (people)
            self->addPicked(row, *people);
    };
    // In a navigation of its own: its bar carries "取消" and "确定", the only ways out.
    if (auto picker = JTContactSelector::make(std::move(request)))
        presentViewController(JTNavigationStyle::navigationController(picker), true);
}

void JTMessageEditVC::addPicked(Row row, const JTContacterMap& people)
{
    std::vector<mailcompose::PickedPerson> picked;
    for (const auto& [id, person] : people) {
        // Entries without a person are dropped here; people without a usable address go on to
        // recipients_, which reports them in withoutAddress.
        if (person)
            picked.push_back({ person->name, person->email });
    }
    const auto result = recipients_.addPicked(row, picked);
    if (result.added > 0)
        createTableHeaderDetailView();
    if (!result.withoutAddress.empty()) {
        std::string names;
        // Joins the names with "、" between them, so two people give "甲、乙" followed by the suffix.
        // Those who had an address are added all the same.
        for (const auto& name : result.withoutAddress)
            names += (names.empty() ? "" : "、") + name;
        Alert::showPopInfoWithTimeout(view(), names + kNoAddressSuffix);
    }
}

void JTMessageEditVC::addAttachmentAction()
{
    if (!chosen_)
        return;
    // The picker receives the pointer chosen_ itself, not a copy of the list, so
    // selectAttachmentArrayChanged() can read the new count straight from it.
    auto picker = JTAttachmentListVC::create(prefill_.attachments, chosen_,
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    if (auto nav = navigationController())
        nav->pushViewController(picker, true);
}

void JTMessageEditVC::selectAttachmentArrayChanged()
{
    if (!attachmentBtn_ || !chosen_)
        return;
    attachmentBtn_->setTitle(std::to_string(chosen_->size()) + "个附件");
    // A count of another width moves the subject's end.
    createTableHeaderDetailView();
}

void JTMessageEditVC::showAlert(const std::string& message)
{
    // One button and no delegate: the alert informs, and nothing waits for its answer.
    auto alert = std::make_shared<ui::AlertView>(
        "", message, std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}
