// The conversation store of the earlier layout: IM_Session.db directly in the IM cache folder of
// one user and corp, each conversation one keyed archive (JTSessionInfo2) with its messages
// inside. Nothing writes it any more; the chat-record search reads it.
//
// Workload: every search unarchives every stored conversation and scans every message text;
// nothing is indexed or cached. Main thread, but for searchHits, which the global search runs on
// its serial search queue on a store it picked on main. The kept store follows the signed-in user
// and corp: shareInstance() rebinds when they changed, and the shell's logout and corp-change
// teardowns call releaseShareInstance(), so no search ever reads another user's file.
#pragma once

#include "app/api/models/JTSearchResultObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JTDBHelper;
class MessageModel;

class JTSessionDatabase {
public:
    static constexpr const char* kFileName = "IM_Session.db";
    static constexpr const char* kSessionTable = "sessionTable";
    static constexpr const char* kGroupSessionTable = "groupSessionTable";

    // The store of the user and corp current now (the installed JTCurrentUserProvider): the
    // kept one while they are the same, a new one (kept) when they changed. nullptr, the kept
    // one dropped, when nobody is signed in or the store cannot be made.
    [[nodiscard]] static std::shared_ptr<JTSessionDatabase> shareInstance();
    // Drops the kept store; the next shareInstance() makes a new one.
    static void releaseShareInstance();
    // A store on IM_Session.db of the ids: the IM cache folder is made when missing, the file
    // opened and both tables made when missing. nullptr for an id that cannot name a folder or
    // a file or table that cannot be made.
    [[nodiscard]] static std::shared_ptr<JTSessionDatabase> create(
        std::string userID, std::string corpID);

    // One found message: the hit as the search shows it, and the message itself.
    struct Hit {
        JTSearchResultObject result;
        std::shared_ptr<MessageModel> message;
    };
    // Every archived message whose text holds `key` as a literal, case-sensitive substring:
    // conversations of sessionTable in row order, then those of groupSessionTable whose id
    // sessionTable lacks, each message in its order. A hit has searchType 0, searchKey `key`,
    // the conversation (one object per conversation) and msgCurrentIndex, its position in the
    // conversation's messages. Nothing for an empty key; a row that does not unarchive is
    // skipped (and logged by its id).
    [[nodiscard]] std::vector<Hit> searchHits(std::string_view key);
    // The same hits without their messages.
    [[nodiscard]] std::vector<JTSearchResultObject> searchChatWithKey(std::string_view key);

    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] const std::string& path() const;

    JTSessionDatabase(const JTSessionDatabase&) = delete;
    JTSessionDatabase& operator=(const JTSessionDatabase&) = delete;
    ~JTSessionDatabase();

private:
    JTSessionDatabase(std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper);

    std::string userID_;
    std::string corpID_;
    std::shared_ptr<JTDBHelper> helper_;
};
