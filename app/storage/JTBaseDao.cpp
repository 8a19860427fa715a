// The base store: shared helper from the registry, the updateRecord table, and transaction
// blocks that hand the store (held weakly) instead of the helper.
#include "app/storage/JTBaseDao.h"

#include "app/storage/DataHelpers.h"
#include "app/storage/JTDBSource.h"
#include "platform/foundation/Log.h"

namespace {

// Builds a store in two steps and forwards its work to the shared helper. makeDao asks helperFor
// for a helper and gives up on nullptr, so a store it returns holds a non-null dbHelper_, which
// the methods here use unchecked. didMake then runs on the finished object, before any caller sees
// it.
constexpr std::string_view kTag = "JTBaseDao";

std::string joinStack(const std::vector<std::string>& frames)
{
    std::string text = "(\n";
    for (const std::string& frame : frames)
        text += "    " + frame + "\n";
    return text + ")";
}

std::string daoLine(std::string_view outcome, std::string_view description, std::string_view corpID,
    std::string_view userID, std::size_t frames)
{
    return std::string(outcome) + "(" + std::string(description) + ") cID:" + std::string(corpID)
        + ", uID:" + std::string(userID)
        + ", \n callStacks:" + joinStack(NSUtil::callStackWithCount(frames));
}

}  // namespace

std::shared_ptr<JTBaseDao> JTBaseDao::create(std::string userID, std::string corpID)
{
    return makeDao<JTBaseDao>(std::move(userID), std::move(corpID));
}

JTBaseDao::JTBaseDao(
    Passkey, std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper)
    : dbHelper_(std::move(helper))
    , userID_(std::move(userID))
    , corpID_(std::move(corpID))
{
}

std::shared_ptr<JTDBHelper> JTBaseDao::helperFor(
    const std::string& userID, const std::string& corpID)
{
    // Stays null when an id is empty, so the registry is not asked, and both kinds of failure meet
    // in the one log line below.
    std::shared_ptr<JTDBHelper> helper;
    if (!userID.empty() && !corpID.empty())
        helper = JTDBSource::dbHelperWithUserID(userID, corpID);
    if (!helper)
        foundation::logError(kTag, daoLine("建立Dao失败", "JTBaseDao", corpID, userID, 0));
    return helper;
}

void JTBaseDao::didMake()
{
    // Runs after make_shared has finished the object, so the virtual description() reaches the
    // subclass; called from the base constructor it would answer "JTBaseDao" for every store.
    foundation::logDebug(kTag, daoLine("建立Dao成功", description(), corpID_, userID_, 4));
    // A failed creation does not stop the store from being returned, so having a store is no proof
    // that updateRecord exists.
    if (!dbHelper_->tableExists("updateRecord"))
        (void)createTableOfUpdateRecord();
}

bool JTBaseDao::createTableOfUpdateRecord()
{
    return dbHelper_->createTable("updateRecord",
        { "'ID' text primary key", "'objName' text", "'primaryCondition' text",
            "'subordinateCondition' text", "'thirdSubordinateCondition' text",
            "'latestUpdateTime' text" });
}

foundation::Value JTBaseDao::executeSql(std::string_view sql)
{
    return dbHelper_->executeSql(sql);
}

void JTBaseDao::executeEventWithMode(
    std::uint64_t mode, const Body& executeBody, const Success& success, const Failure& failure)
{
    std::weak_ptr<JTBaseDao> weak = weak_from_this();
    // The helper refuses an empty body, but this wrapper is never empty: a missing executeBody
    // becomes a body that returns an absent value and leaves rollback false.
    auto body = [weak, executeBody](JTDBHelper&, bool& rollback) -> foundation::Value {
        if (!executeBody)
            return {};
        return executeBody(weak.lock(), rollback);
    };
    auto onSuccess = [weak, success](const foundation::Value& result) {
        if (success)
            success(result, weak.lock());
    };
    auto onFailure = [weak, failure] {
        if (failure)
            failure(weak.lock());
    };
    dbHelper_->executeEventWithMode(mode, body, onSuccess, onFailure);
}
