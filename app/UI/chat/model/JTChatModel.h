// The chat screen without its views: the open conversation's copy and its messages, the read
// step with its one receipt, the draft and the summary left behind, incoming messages, the
// sends of every kind with their progress and results, delete, clear, forwarding and the
// @-mentions of the text being typed. It reports what the screen must change as typed
// changes (rows, title, toast, scroll); tests drive it without a view.
//
// It is the conversation engine's open chat (JTOpenChat): the screen owns it and hands it to
// the engine, which holds it weakly.
//
// Threads: every member runs on the main thread. Store writes go through the store, whose one
// writer queue orders them; the WAV to AMR conversion runs on a global queue and its answer
// comes back on the main queue. A send settles through JTSendSettler (its state stored, then
// "xmppSendCompleteNtf") even when the model is gone by then.
//
// The chat writes only the columns of its conversation it owns (draft, summary, unread count,
// name, cleared flag) and its messages' read marks, never its copy of the whole row: the
// conversation engine merges messages into that row while the chat is open.
#pragma once

#include "app/UI/chat/model/JTChatRules.h"
#include "app/UI/chat/model/JTChatRulesRows.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/UI/conversations/engine/JTSendSettler.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JTContacter;
class JTSessionInfo;
class MessageModel;
struct JTSessionColumns;

// What the screen must change, in the order the model reports them.
struct JTChatChange {
    enum class Kind {
        ReloadAll,  // the whole table (opened, cleared)
        InsertRow,  // `row` was added at its place by time (the end but for a late arrival)
        DeleteRow,  // `row` went (fade)
        ReloadRow,  // `row` holds a changed message
        Title,  // `text` is the new title
        Toast,  // `text` over the screen for about a second
        ScrollToRow,  // bring `row` into sight
        InsertRows,  // `count` rows of a page came at `row`: 0 for older ones, else the end
        Read,  // `count` stored messages became read: the app's icon badge comes down as much
    };
    enum class Position { Bottom, Middle };
    Kind kind = Kind::ReloadAll;
    std::size_t row = 0;
    std::size_t count = 1;  // InsertRows, Read
    std::string text;
    Position position = Position::Bottom;
    bool animated = false;
    // InsertRow and ScrollToRow: the row came from an own send (always scrolled to), not
    // from a peer (scrolled to only when the user is near the bottom).
    bool fromSend = false;

    [[nodiscard]] static JTChatChange of(Kind kind, std::size_t row = 0, std::string text = {})
    {
        JTChatChange c;
        c.kind = kind;
        c.row = row;
        c.text = std::move(text);
        return c;
    }
};

// The bridge calls the model sends through; standard() is JTIM_SDK_Manager. Each send calls
// progress zero or more times and result once, on the main queue.
struct JTChatBridge {
    using Send = std::function<void(const std::shared_ptr<MessageModel>&,
        JTIM_SDK_Manager::ProgressBlock, JTIM_SDK_Manager::ResultBlock)>;
    using SendImage = std::function<void(const std::shared_ptr<MessageModel>&,
        JTIM_SDK_Manager::ImageProgressBlock, JTIM_SDK_Manager::ImageResultBlock)>;
    Send sendText;
    Send sendAtUserName;
    Send sendVoice;
    SendImage sendImage;
    std::function<void(const std::string& userName, const std::string& guid)> sendReceipt;
    // What the send settler asks the library; standard() asks the real one.
    JTSendProbe probe;

    [[nodiscard]] static JTChatBridge standard();
    // Every send answered as delivered on the spot, receipts dropped: for chats over stand-in
    // data (screens opened by name, benchmarks), which have no IM library behind them.
    [[nodiscard]] static JTChatBridge instant();
};

// A picture read from the conversation folder for forwarding: the file's JPEG bytes.
class JTChatForwardPicture : public foundation::Object {
public:
    explicit JTChatForwardPicture(foundation::Data jpeg)
        : jpeg(std::move(jpeg))
    {
    }
    foundation::Data jpeg;
};

// How a forward went: posted, or not for want of a forwardable kind or of its file.
enum class JTChatForwardOutcome { Posted, NotForwardable, MissingFile };

// Posts the forwarding notification of `message`'s kind for `contacts`; a picture or recording
// is read from the conversation folder of `sessionID` (a refused name counts as missing).
JTChatForwardOutcome postChatForward(const MessageModel& message,
    const std::vector<std::shared_ptr<JTContacter>>& contacts, const std::string& sessionID);

// A member picked for an @-mention.
struct JTChatMember {
    std::string name;
    std::string contacterID;  // empty: shown, but mentions nobody
};

class JTChatModel : public JTOpenChat, public std::enable_shared_from_this<JTChatModel> {
public:
    using MessagePtr = std::shared_ptr<MessageModel>;
    using SessionPtr = std::shared_ptr<JTSessionInfo>;
    using Messages = std::vector<MessagePtr>;
    using ChangeHandler = std::function<void(const JTChatChange&)>;

    static constexpr const char* kForwardMissingFileToast = "文件不存在，无法转发";
    static constexpr const char* kTooShortToast = "录音时长太短";
    static constexpr const char* kDraftPrefix = "[草稿]";

    // `copy` is the opener's copy of the stored conversation; the model keeps and changes it.
    [[nodiscard]] static std::shared_ptr<JTChatModel> create(
        SessionPtr copy, JTChatBridge bridge = JTChatBridge::standard());
    ~JTChatModel() override;
    JTChatModel(const JTChatModel&) = delete;
    JTChatModel& operator=(const JTChatModel&) = delete;

    void setChangeHandler(ChangeHandler handler) { changes_ = std::move(handler); }
    // The list's willUpdateChatSession, called when the chat goes back to the list's root.
    void setWillUpdateChatSession(std::function<void(const SessionPtr&)> block)
    {
        willUpdate_ = std::move(block);
    }

    // Messages read from the store at a time: the newest page when the chat opens, one more
    // each time the user scrolls to the end of what is loaded.
    static constexpr std::int64_t kPageSize = 50;

    // Life ----
    // Creates the conversation folder and reads the newest page of stored messages, or the page
    // around msgCurrentIndex when opened at a found message (ReloadAll, then the scroll). On a
    // global queue it then checks whether the user is still a member of a group, or reads a
    // one-to-one contact's name (Title when it changed).
    void load();
    // The draft to put into the input bar (empty for none); its mentions become atUserDict.
    [[nodiscard]] std::string willAppear();
    // The chat is the top screen: the read step runs over the whole conversation, loaded or
    // not (read marks stored, Read with how many, one receipt to the sender of the newest read
    // one-to-one message).
    void didAppear();
    // The chat stops being the top screen. `inputText` is the input bar's text; `toRoot` true
    // when the navigation goes back to the list, which then gets willUpdateChatSession.
    void willDisappear(const std::string& inputText, bool toRoot);
    // The input bar's text became empty (the user cleared it, or a send emptied it): a stored
    // draft goes as leaving with an empty bar would drop it, so a kill from here on does not
    // bring it back. Nothing is written when no draft is stored.
    void inputEmptied();
    // The back button: the conversation's voice-call records become read and are stored.
    void backButtonPressed();
    void setOnNavigationStack(bool on) { onStack_ = on; }
    [[nodiscard]] bool isTopScreen() const { return isTop_; }

    // Overrides of JTOpenChat:
    [[nodiscard]] std::string sessionID() const override;
    void receiveMessage(const MessagePtr& message) override;
    void refreshChatListView(std::int64_t index, const MessagePtr& message) override;
    [[nodiscard]] bool isOnNavigationStack() const override { return onStack_; }

    // Sending ----
    // Return in the input bar (urgent false) or an urgent letter's JSON (true). False, with a
    // toast where the user must know, when nothing was sent; the screen empties the bar on
    // true.
    bool sendText(const std::string& text, bool urgent = false);
    // The emoticon pad's send key: without mentions the text goes as typed.
    bool sendTextFromPad(const std::string& text);
    // A recording of the input bar: `name` without extension, `wavPath` its WAV file in the
    // conversation folder. Refused (toast) when shorter than one whole second.
    bool sendAudio(const std::string& name, const std::string& wavPath);
    // A picture as JPEG bytes with its size in points.
    bool sendImage(const foundation::Data& jpeg, double width, double height);

    // Paging ----
    // Whether the store holds messages before the first loaded one, or after the last (only
    // for a chat opened at a found message until the user scrolls down to the newest).
    [[nodiscard]] bool hasOlder() const { return hasOlder_; }
    [[nodiscard]] bool hasNewer() const { return hasNewer_; }
    // Reads the page before the first loaded message (InsertRows at 0) or after the last
    // (InsertRows at the end) on a global queue; the rows join on the main queue. False when
    // there is none to read or a read is under way.
    bool loadOlder();
    bool loadNewer();
    [[nodiscard]] bool isReadingPage() const { return readingPage_; }

    // A voice message or voice-call record was played: `message` is marked read, and only its
    // read flag is stored, on a global queue. A bubble's copy of the row may be older than the
    // row (a send state, a letter's readers), which a whole-row write would undo. Main thread.
    static void markPlayed(const MessagePtr& message);

    // Message actions ----
    void removeMessage(const MessagePtr& message);
    // The settings screens cleared the stored history.
    void sessionClear();
    // Posts the forwarding notification of the message's kind for `contacts`. False when
    // nothing was posted (kind without forwarding, no contacts, missing or refused file: a
    // toast then).
    bool forwardMessage(
        const MessagePtr& message, const std::vector<std::shared_ptr<JTContacter>>& contacts);
    // The action menu's buttons for `message`, in order, without "取消".
    [[nodiscard]] static std::vector<std::string> actionButtons(const MessageModel& message);

    // Mentions ----
    // Whether typing "@" opens the member picker (not in a one-to-one conversation).
    [[nodiscard]] bool opensMemberPicker() const;
    // The picker closed: the input's new text and cursor. `before` is the input when "@" was
    // typed; `location` and `replacedOne` describe the range the "@" took.
    [[nodiscard]] JTChatRules::MentionPick pickMember(const std::string& before,
        std::size_t location, bool replacedOne, const std::optional<JTChatMember>& member);
    void saveAtUser(const JTChatMember& member);
    [[nodiscard]] const JTChatRules::MentionDict& atUserDict() const { return atUserDict_; }

    // State ----
    [[nodiscard]] const SessionPtr& session() const { return session_; }
    [[nodiscard]] const std::vector<MessagePtr>& messages() const { return messages_; }
    [[nodiscard]] bool isGroup() const { return isGroup_; }
    [[nodiscard]] bool isMember() const { return isMember_; }
    [[nodiscard]] bool showsTimeStampAt(std::size_t row) const;
    // The row's height for the screen `context` describes; 0 past the end.
    [[nodiscard]] double heightForRow(std::size_t row, const JTChatRules::RowContext& context);
    // The row's height when it was measured before, without measuring.
    [[nodiscard]] std::optional<double> knownHeightForRow(std::size_t row) const;
    // Rows measured since the chat opened.
    [[nodiscard]] std::size_t measuredRowCount() const { return heights_.measured(); }
    // The conversation's picture messages, loaded or not, for the picture browser.
    [[nodiscard]] std::vector<MessagePtr> pictureMessages() const;

    // The conversation folder joined with `name` (a session id or a payload's file name from
    // a peer): nullopt for a name that cannot be one path component there.
    [[nodiscard]] std::optional<std::filesystem::path> fileInFolder(std::string_view name) const;

private:
    struct Passkey { };

public:
    JTChatModel(Passkey, SessionPtr copy, JTChatBridge bridge);

private:
    void report(JTChatChange change);
    void toast(const std::string& text);
    // Merges an own record into its conversation (state 1) and shows it.
    void appendOwn(const MessagePtr& record);
    // Puts `message` into messages_ at its place by time (after those of the same second);
    // its row.
    std::size_t insertByTime(const MessagePtr& message);
    void sendTextRecord(const MessagePtr& record, bool mentions);
    void sendVoiceConverted(
        const MessagePtr& shown, std::optional<foundation::Data> amr, const std::string& amrName);
    bool sendTextCommon(const std::string& text, bool urgent, bool fromPad);
    // Clears the conversation's draft and its mentions and puts the newest message's summary
    // back into the row's columns, as leaving with an empty bar does.
    void dropDraft(JTSessionColumns& columns);
    void readStep();
    // A one-to-one conversation takes its contact's name from the contacts store.
    void refreshName();
    void markLiveMessageRead(const MessagePtr& message);
    // The conversation's newest message once `leaving` is gone: loaded, or read from the store.
    [[nodiscard]] MessagePtr newestWithout(const MessagePtr& leaving) const;
    // The newest page; the page around `position` (0 the oldest) and the found row there, or
    // nullopt (nothing loaded) when the conversation has no message at that position.
    void loadNewest();
    [[nodiscard]] std::optional<std::size_t> loadAround(std::int64_t position);
    // Whether `message` is loaded already among the rows of its second at the first (or last)
    // loaded row.
    [[nodiscard]] bool isLoadedAtEdge(const MessageModel& message, bool first) const;
    bool readPage(bool older);
    void insertPage(bool older, const MessageModel& anchor, Messages page);
    // Whether a message of this conversation sorts between the first and the last loaded row
    // (or past them where nothing more is stored).
    [[nodiscard]] bool fallsWithinLoaded(const MessageModel& message) const;

    SessionPtr session_;
    JTChatBridge bridge_;
    ChangeHandler changes_;
    std::function<void(const SessionPtr&)> willUpdate_;
    std::vector<MessagePtr> messages_;
    JTChatRules::MentionDict atUserDict_;
    JTChatRules::RowHeightCache heights_;
    bool readingPage_ = false;
    bool hasOlder_ = false;
    bool hasNewer_ = false;
    bool isGroup_ = false;
    bool isMember_ = true;
    bool isTop_ = false;
    bool onStack_ = true;
};
