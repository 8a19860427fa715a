// The input bar and plus pad tests' chat screen: a fake that records what the bar and the pad
// ask, and, like the chat screen, opens the shared emoticon pad under the bar and edits the
// bar's text with the emoticon rules at the location the bar handed over.
#pragma once

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/chat/JTChatActionPad.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/common/JTEmotionPad.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chattest {

// Must be owned by a `shared_ptr`, as `showEmotionPad` hands the object itself to the pad as its
// delegate and `shared_from_this` throws without an owner. `attach` and `host` need to be set
// before the emoticon pad can work; until then the requests are recorded and no text is edited.
// The remaining callbacks only log what they were given.
class FakeChatScreen : public JTChatToolbarDelegate,
                       public JTEmotionPadDelegate,
                       public JTChatActionPadDelegate,
                       public std::enable_shared_from_this<FakeChatScreen> {
public:
    // Toolbar ----
    void showEmotionPad(std::int64_t location) override
    {
        calls.push_back("showEmotionPad " + std::to_string(location));
        // The call and the location are recorded before the early return, so tests can check them
        // even with no bar or host.
        emotionLocation = location;
        auto bar = bar_.lock();
        if (!bar || !host)
            return;
        // The pad is built on the first request and used again later, so repeated taps on the
        // emoticon button do not stack pads in the host. `hideEmotionPad` only logs and leaves the
        // pad where it is.
        if (!emotionPad) {
            emotionPad = JTEmotionPad::create({ 0, 0, 375, 216 },
                std::static_pointer_cast<JTEmotionPadDelegate>(shared_from_this()));
            host->addSubview(emotionPad);
        }
    }
    void hideEmotionPad() override { calls.push_back("hideEmotionPad"); }
    void showActionPad() override { calls.push_back("showActionPad"); }
    void hideActionPad() override { calls.push_back("hideActionPad"); }
    void sendText(const std::string& text) override { sent.push_back(text); }
    void startRecording() override { calls.push_back("startRecording"); }
    void cancelRecording() override { calls.push_back("cancelRecording"); }
    void sendAudio(const std::string& name, const std::string& path) override
    {
        // The general log gets just the name; the path is kept in `audios`, so a test that
        // compares `calls` does not depend on where the recording lies.
        calls.push_back("sendAudio " + name);
        audios.push_back({ name, path });
    }
    void cancelEnable(bool) override { calls.push_back("cancelEnable"); }
    void selectMember(foundation::TextRange range, bool keyBoardType) override
    {
        // Not entered in `calls`: member requests have their own list, with the range and flag
        // exactly as the bar passed them.
        members.push_back({ range, keyBoardType });
    }
    void changeTableViewContentOffest(double) override { calls.push_back("changeOffset"); }

    // Emoticon pad: the chat screen's edits of the bar's text ----
    void inputEmotion(const std::string& key) override
    {
        auto bar = bar_.lock();
        if (!bar)
            return;
        auto& view = *bar->inputTextView();
        // The location is the index of the character before the insertion point, not the cursor.
        // With "ab" and the cursor after a, it is 0 and the key goes in between, giving "a[微笑]b";
        // at the very start it is -1.
        auto edit = JTChatRules::insertEmoticon(view.text(), emotionLocation, key);
        view.setText(edit.text);
        // The location moves along with the insertion, so a second key tapped on the pad lands
        // after the first. The cursor is one past it, which makes -1 a valid value here: it
        // becomes cursor 0.
        emotionLocation = edit.selectedLocation;
        view.setSelectedRange({ static_cast<std::size_t>(edit.selectedLocation + 1), 0 });
        bar->refreshToolbarSize();
    }
    void deleteWithEmotionPad() override
    {
        auto bar = bar_.lock();
        if (!bar)
            return;
        auto dic = NSUtil::loadEmotionDic();
        auto& view = *bar->inputTextView();
        // Deletion works on the text alone and does not look at `emotionLocation`. The callback
        // tells whether a bracketed piece is a key of the emoticon table; it refers to `dic`,
        // which lives until the call is over.
        view.setText(JTChatRules::deleteFromPad(
            view.text(), [&dic](std::string_view k) { return !dic[k].isAbsent(); }));
        // After a deletion the location is put at the last UTF-16 unit: 1 for "ab", -1 for an
        // empty text. The length is cast to a signed type before the subtraction, as an unsigned 0
        // - 1 would wrap around.
        emotionLocation = static_cast<std::int64_t>(foundation::utf16Length(view.text())) - 1;
        bar->refreshToolbarSize();
    }
    void sendMessageWithEmotionPad() override { calls.push_back("sendFromEmotionPad"); }

    // Plus pad ----
    void sendImage(const std::shared_ptr<ui::Image>& image, double quality) override
    {
        // `images` and `qualities` grow together, so the same index in both belongs to one sent
        // image.
        images.push_back(image);
        qualities.push_back(quality);
    }
    void sendFile(const std::shared_ptr<void>&) override { calls.push_back("sendFile"); }
    void sendSecret(const std::shared_ptr<void>& sender) override
    {
        // The object itself is not kept; the log only tells whether one was passed.
        calls.push_back(sender ? "sendSecret object" : "sendSecret");
    }
    void startTeleConference() override { calls.push_back("startTeleConference"); }
    void showHistory() override { calls.push_back("showHistory"); }
    void startVoice() override { calls.push_back("startVoice"); }
    void sendLocation() override { calls.push_back("sendLocation"); }

    // Has to be called again for each new bar, since the edits go to the last one attached.
    void attach(const std::shared_ptr<JTChatToolbar>& bar) { bar_ = bar; }

    struct Member {
        foundation::TextRange range;
        bool keyBoardType;
    };
    std::vector<std::string> calls;
    std::vector<std::string> sent;
    std::vector<Member> members;
    // (name, path) of every recording handed over, in order.
    std::vector<std::pair<std::string, std::string>> audios;
    std::vector<std::shared_ptr<ui::Image>> images;
    std::vector<double> qualities;
    // -1 stands for the position before the first character, so a key inserted before any request
    // goes to the start of the text.
    std::int64_t emotionLocation = -1;
    std::shared_ptr<ui::View> host;
    std::shared_ptr<JTEmotionPad> emotionPad;

private:
    // Held weakly so that this object does not keep the bar alive; a test can then drop the bar
    // and check that it is really destroyed. The edits lock it and do nothing once it is gone.
    std::weak_ptr<JTChatToolbar> bar_;
};

}  // namespace chattest
