// Base of the per-user, per-corp stores on UserCache.db. It keeps the user and corp, takes the
// shared helper from JTDBSource and makes sure the table updateRecord exists. Subclasses are
// made through makeDao<T>() and add their own tables afterwards.
#pragma once

#include "app/storage/JTDBHelper.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class JTBaseDao : public std::enable_shared_from_this<JTBaseDao> {
public:
    // Store-level transaction blocks: the store itself instead of the helper. The store is held
    // weakly meanwhile, so a block gets nullptr if it was released.
    using Body
        = std::function<foundation::Value(const std::shared_ptr<JTBaseDao>& store, bool& rollback)>;
    using Success = std::function<void(
        const foundation::Value& result, const std::shared_ptr<JTBaseDao>& store)>;
    using Failure = std::function<void(const std::shared_ptr<JTBaseDao>& store)>;

    // A plain store; nullptr (with "建立Dao失败…" in the log) when an id is empty or the
    // helper cannot be made.
    [[nodiscard]] static std::shared_ptr<JTBaseDao> create(std::string userID, std::string corpID);

    JTBaseDao() = delete;
    JTBaseDao(const JTBaseDao&) = delete;
    JTBaseDao& operator=(const JTBaseDao&) = delete;
    virtual ~JTBaseDao() = default;

    // createTable for updateRecord: ID text primary key and five text columns, no index.
    bool createTableOfUpdateRecord();
    [[nodiscard]] foundation::Value executeSql(std::string_view sql);
    // The helper's transaction runner with the blocks above. Without a body it begins and
    // commits an empty transaction and reports success with an absent result.
    void executeEventWithMode(std::uint64_t mode, const Body& executeBody, const Success& success,
        const Failure& failure);

    [[nodiscard]] const std::shared_ptr<JTDBHelper>& dbHelper() const { return dbHelper_; }
    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] virtual std::string description() const { return "JTBaseDao"; }

protected:
    // Only JTBaseDao and its subclasses can name it, so only makeDao() makes stores.
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    JTBaseDao(Passkey, std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper);

protected:
    // Makes a store of type T (constructor: (Passkey, userID, corpID, helper, args...)), with
    // the checks, logging and updateRecord creation of every store.
    template <class T, class... Args>
    [[nodiscard]] static std::shared_ptr<T> makeDao(
        std::string userID, std::string corpID, Args&&... args)
    {
        auto helper = helperFor(userID, corpID);
        if (!helper)
            return nullptr;
        auto store = std::make_shared<T>(Passkey {}, std::move(userID), std::move(corpID),
            std::move(helper), std::forward<Args>(args)...);
        store->didMake();
        return store;
    }

private:
    static std::shared_ptr<JTDBHelper> helperFor(
        const std::string& userID, const std::string& corpID);
    void didMake();

    std::shared_ptr<JTDBHelper> dbHelper_;
    std::string userID_;
    std::string corpID_;
};
