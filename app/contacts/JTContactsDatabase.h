// The contacts store: one SQLite file per signed-in user and corp (ContactsCache/UserCache.db in
// the user's documents folder) holding the corp's people, departments and memberships, the
// related corps downloaded beside them, and avatar links.
//
// Rows of people are keyed by (person, corp): a person who is in the own corp and in a downloaded
// related corp has one row for each, so downloading or deleting a related corp never touches the
// own corp's records. Look-ups by person prefer the store's own corp and fall back to any.
//
// A store captures its user and corp when it is made and keeps them: a corp switch during a sync
// never writes into another corp's file. Ids compare as decimal text; corp ids given as text are
// read as 64-bit numbers ("012" is corp 12), and text that is not a number matches nothing.
//
// Thread-safe: each store has its own connection, opened per operation and closed after it, so
// stores on other threads meet only at SQLite's file lock, which they wait for up to the busy
// time-out. Readers never wait for a writer: the file is kept in write-ahead-log mode. Writes of
// many rows run in one exclusive transaction; any failed statement rolls all of it back and the
// operation answers false. Nothing throws; reads answer nullptr or an empty list on failure.
#pragma once

#include "app/api/models/JTModels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JTDBHelper;

// What one row of a corp list shows, read without building the person's record.
struct JTContactListRow {
    std::string contacterID;
    std::string name;
    std::string phone;
    std::int64_t shortNum = 0;
    bool visible = false;
    // The membership the row stands for, for getContactsWithMembershipIDs.
    std::int64_t membershipID = 0;
};

// What one row of the corp member list shows and is grouped and sorted by, read without building
// the person's record.
struct JTMemberListRow {
    std::string contacterID;
    std::string name;
    std::string pinYin;
    // The person's row of the file, for getContactsWithRowIDs.
    std::int64_t rowID = 0;
};

// What one row of a picker's lettered list shows and is grouped by, read without building the
// person's record. A listed row names the membership it was placed by, a search hit its row of
// the file.
struct JTContactPickerRow {
    std::string contacterID;
    std::string name;
    std::string pinYin;
    // For getContactsWithMembershipIDs; 0 for a search hit.
    std::int64_t membershipID = 0;
    // The person's row of the file, for getContactsWithRowIDs.
    std::int64_t rowID = 0;
};

namespace foundation {
class DiskCache;
}

class JTContactsDatabase {
public:
    using Contacts = std::vector<std::shared_ptr<JTContacter>>;
    using Departments = std::vector<std::shared_ptr<JTDepartment>>;
    // The avatar cache of a user and corp, or nullptr when none is open for them. The account
    // layer installs it; the store only removes entries of people whose avatar changed.
    using AvatarCacheProvider = std::function<std::shared_ptr<foundation::DiskCache>(
        const std::string& userID, const std::string& corpID)>;

    // Name the store gives a person it finds without a name.
    static constexpr std::string_view kUnknownMemberName = "未知成员";
    // Signature stored for a person who has none.
    static constexpr std::string_view kUnsetSignature = "未设置";

    // The store of the user and corp of the installed JTCurrentUserProvider; nullptr when nobody
    // is signed in, no corp is entered, or an id is not a plain id (letters, digits, "_", "-"
    // for users; a positive number for corps). The file, its folder and its tables are made on
    // the first opening in a process.
    [[nodiscard]] static std::shared_ptr<JTContactsDatabase> create();
    [[nodiscard]] static std::shared_ptr<JTContactsDatabase> create(
        std::string_view userID, std::string_view corpID);

    static void installAvatarCacheProvider(AvatarCacheProvider provider);

    JTContactsDatabase(const JTContactsDatabase&) = delete;
    JTContactsDatabase& operator=(const JTContactsDatabase&) = delete;
    ~JTContactsDatabase();

    [[nodiscard]] const std::string& databasePath() const { return databasePath_; }
    [[nodiscard]] const std::string& userID() const { return userID_; }
    // The corp in decimal text.
    [[nodiscard]] const std::string& corpID() const { return corpID_; }

    // Runs `body` in one exclusive transaction on this store's connection; the store's own
    // writes called from it (same thread) join it. False, with everything rolled back, when the
    // body answers false or the transaction cannot begin or commit.
    [[nodiscard]] bool runInTransaction(const std::function<bool()>& body);

    // Writing people -------------------------------------------------------------------------
    // Upserts each contact under its corpID (the store's corp when 0) and replaces its
    // memberships of that corp. Contacts without a plain id are skipped and logged; missing
    // texts are written empty, except that an empty e-mail, desk or second phone, an absent
    // `orgs` and a pinyin that is not ASCII keep what is stored. True also for an empty list.
    [[nodiscard]] bool updateLocalContactData(const Contacts& contacts);
    // The same for a related corp's download: every contact goes under `corpID`, absent desk and
    // second phones are stored (and set on the contact) as "".
    [[nodiscard]] bool pxUpdateLocalContactDataWithData(
        const Contacts& contacts, std::string_view corpID);
    [[nodiscard]] bool insertItemLocalContactData(const std::shared_ptr<JTContacter>& contact);
    // Removes each contact's row and memberships of its corpID (the store's corp when 0).
    [[nodiscard]] bool deleteContacts(const Contacts& contacts);
    // Removes the person's row and memberships of the store's corp.
    [[nodiscard]] bool deleteItemLocalContactData(std::string_view contactID);
    // After the avatar loader cached a fresh picture of the person: records his avatarUpdateTime
    // as avatarLastTime in the signed-in user's store and, when that worked, on the record.
    static bool updateAvatarTime(JTContacter& contact);
    // Records the contact's avatarLastTime on every row of the person (the avatar cache is per
    // person). True for a null contact.
    [[nodiscard]] bool updateAvatarTime4WithContacter(const std::shared_ptr<JTContacter>& contact);

    // Memberships: inserts skip infos without a corp. Deletes take the store's corp, or `corpID`.
    [[nodiscard]] bool insertLocalBelongData(
        const std::vector<std::shared_ptr<JTContacterDeptInfo>>& infos, std::string_view contactID);
    [[nodiscard]] bool pxInsertLocalBelongData(
        const std::vector<PXContactDepartModel>& infos, std::string_view contactID);
    [[nodiscard]] bool deleteLocalBelongDataWithContactID(std::string_view contactID);
    [[nodiscard]] bool pxDeleteLocalBelongDataWithContactID(
        std::string_view contactID, std::string_view corpID);

    // Writing departments --------------------------------------------------------------------
    // Upserts by (deptID, corpID). True also for an empty list.
    [[nodiscard]] bool insertLocalDeptData(const Departments& departments);
    // Removes each department of its corp (the store's corp when 0).
    [[nodiscard]] bool deleteDepts(const Departments& departments);
    // Per-corp wipes; false for a corp that is not a number or a failed statement.
    [[nodiscard]] bool deleteDeptsWithCorpID(std::string_view corpID);
    [[nodiscard]] bool deleteBelongTableDataWithCorpID(std::string_view corpID);
    [[nodiscard]] bool deleteContactTableDataWithCorpID(std::string_view corpID);

    // Reading people -------------------------------------------------------------------------
    // Live means actionType 0 or 1. Listings of a corp split `orgs` into an Array; other reads
    // keep the stored text.
    // The person's row of the store's corp, else of any corp; any action type. Each call opens
    // the file; screens that show the same people again keep what they read, see changeCount().
    [[nodiscard]] std::shared_ptr<JTContacter> getLocalContacterWithContactID(
        std::string_view contactID);
    // A number that moves after every write of any contacts store of this process, and again
    // once the write is visible to every reader. A memo of records notes it before reading and
    // drops what it holds once it differs; thread-safe.
    [[nodiscard]] static std::uint64_t changeCount();
    // One contact per id found (own corp preferred), row order, any action type.
    [[nodiscard]] Contacts getContactsWithIDs(const std::vector<std::string>& contactIDs);
    // A live person with exactly this address or number, the store's corp preferred, then the
    // latest written; nullptr when none is live.
    [[nodiscard]] std::shared_ptr<JTContacter> getLocalContacterWithEmail(std::string_view email);
    [[nodiscard]] std::shared_ptr<JTContacter> getLocalContacterWithPhoneNum(
        std::string_view phone);
    // Every live person of the file once (own corp preferred), row order.
    [[nodiscard]] Contacts getAllLocalContacter();
    // The corp's live people, row order, with their memberships of that corp in
    // contacterDeptInfoArray.
    [[nodiscard]] Contacts getAllLocalContacterWithCorpID(std::string_view corpID);
    // The corp's live people once each, in ascending numeric address-list order, each placed
    // and labelled (deptName, duty) by its first membership in that order.
    [[nodiscard]] Contacts getAllLocalContacterWithCorpIDByPriority(std::string_view corpID);
    // The live people of the department and every department below it, once each, in
    // address-list order.
    [[nodiscard]] Contacts getLocalContactersWithCorpID(
        std::string_view corpID, std::string_view departmentID);
    // The live people holding a membership in the department, once each, membership order.
    [[nodiscard]] Contacts getLocalContactsWithDeptID(std::int64_t deptID);
    // (person, department) of every membership of the corp's live people, row order: what
    // counting a whole tree's members needs in one read.
    [[nodiscard]] std::vector<std::pair<std::string, std::int64_t>> getLiveMembershipsWithCorpID(
        std::string_view corpID);
    // The rows of getLocalContactersWithCorpID (address-list order across the whole subtree),
    // only the columns a list row shows: one statement, no records built. Empty for ids that
    // are not numbers.
    [[nodiscard]] std::vector<JTContactListRow> getContactListRowsWithCorpID(
        std::string_view corpID, std::string_view departmentID);
    // The records of such rows by membershipID, in the order given, labelled (deptName, duty) by
    // that membership, `orgs` split; an id whose person is no longer live is left out.
    [[nodiscard]] Contacts getContactsWithMembershipIDs(const std::vector<std::int64_t>& ids);
    // The people of getAllLocalContacter (every live person of the file once, own corp
    // preferred, row order), only the columns a member row shows: one statement, no records
    // built.
    [[nodiscard]] std::vector<JTMemberListRow> getAllLocalMemberRows();
    // The phone numbers of getAllLocalContacter's people (own corp preferred, row order), empty
    // ones left out: one statement, no records built.
    [[nodiscard]] std::vector<std::string> getAllLocalPhones();
    // The records of such rows by rowID, in the order given, as getAllLocalContacter builds them
    // (`orgs` split); an id whose row is gone or no longer live is left out.
    [[nodiscard]] Contacts getContactsWithRowIDs(const std::vector<std::int64_t>& rowIDs);
    // getLiveMembershipsWithCorpID with each person as a number, equal for equal people and
    // dense from 0 within one answer, grouped by person in id order (not row order); read as
    // one merge of two index scans.
    [[nodiscard]] std::vector<std::pair<std::uint32_t, std::int64_t>>
    getLiveMembershipNumbersWithCorpID(std::string_view corpID);
    // What the department tree is built from, in one opening of the file and without gathering
    // the memberships: the corp's departments (getDeptsWithCorpID) to `onDepartments`, then
    // each membership of getLiveMembershipNumbersWithCorpID, in its order, to `onMembership`.
    // False when a read failed; what was handed over is then not the whole.
    using MembershipFn = std::function<void(std::uint32_t person, std::int64_t departmentID)>;
    [[nodiscard]] bool readDepartmentTreeWithCorpID(std::string_view corpID,
        const std::function<void(Departments)>& onDepartments, const MembershipFn& onMembership);
    // The person's memberships (all corps) with duty, position and list place.
    [[nodiscard]] std::vector<std::shared_ptr<JTContacterDeptInfo>> getBelongDeptIDsWithContactID(
        std::string_view contactID);
    // One name per id, in the order given; kUnknownMemberName for an id without a row or with
    // an empty name. Empty for an empty list.
    [[nodiscard]] std::vector<std::string> getContactsName(const std::vector<std::string>& ids);

    // Search: live people whose name, phone, pinyin or initials contain `text` literally
    // ("%" and "_" are plain characters), ASCII letters without regard to case. Each person once
    // (own corp preferred), row order. The corp form keeps only rows of that corp.
    [[nodiscard]] Contacts searchLocalContacter(std::string_view text);
    [[nodiscard]] Contacts searchLocalContacter(std::string_view text, std::string_view corpID);
    // Mail recipients: the corp's live people with an e-mail whose name, pinyin, initials or
    // e-mail contain `text` literally, as searchLocalContacter; row order, at most `limit`.
    // Empty for a corp that is not a number.
    [[nodiscard]] Contacts searchLocalContacterWithEmail(
        std::string_view text, std::string_view corpID, std::size_t limit = 20);
    // The people of getAllLocalContacterWithCorpIDByPriority and the hits of the corp form of
    // searchLocalContacter, in the same order, only the columns a picker row shows: one read
    // of the file each (the listing's in one read transaction), no records built. A search leaves
    // out a person who is not visible and matches by his number alone. Empty for a corp that is not
    // a number.
    [[nodiscard]] std::vector<JTContactPickerRow> getContactPickerRowsWithCorpID(
        std::string_view corpID);
    [[nodiscard]] std::vector<JTContactPickerRow> searchContactPickerRows(
        std::string_view text, std::string_view corpID);

    // Departments ----------------------------------------------------------------------------
    // The ids (decimal text) below the department in the store's corp, depth-first pre-order,
    // each once even when the stored tree has a cycle.
    [[nodiscard]] std::vector<std::string> getChildDepartIDsWithDepartID(
        std::string_view departmentID);
    [[nodiscard]] std::shared_ptr<JTDepartment> getRootDeptWithCorpID(std::string_view corpID);
    // INT64_MAX for an empty or non-numeric corp id.
    [[nodiscard]] std::int64_t deptNumWithCorpID(std::string_view corpID);
    // The department of the store's corp, else of any corp; nullptr when none.
    [[nodiscard]] std::shared_ptr<JTDepartment> getLocalDeptData(std::int64_t deptID);
    // Every department of the corp, row order; empty for a corp that is not a number.
    [[nodiscard]] Departments getDeptsWithCorpID(std::string_view corpID);
    // Direct sub-departments (any corp), row order.
    [[nodiscard]] Departments getLocalDeptsWithDeptID(std::int64_t deptID);

    // Related corps --------------------------------------------------------------------------
    // Records each corp as downloaded under `currentCorpID` (one row per related corp; a second
    // recording renames it). True also for an empty list.
    [[nodiscard]] bool insertRelateCorpListsWithCorpArr(
        const std::vector<PXRelateCorpInfoModel>& corps, std::string_view currentCorpID);
    [[nodiscard]] bool setRelateCorpIsDownloadStateWithRelateCorpID(
        std::int64_t relateCorpID, bool isDownload);
    // The downloaded related corps recorded under the corp, with their live member counts.
    [[nodiscard]] std::vector<PXRelateCorpInfoModel> getHadDownloadRelateCorpsWithCorpID(
        std::string_view corpID);
    // Removes the related corp's people, departments, memberships and record in one
    // transaction; the rows of other corps stay.
    [[nodiscard]] bool deleteCorp(std::string_view relateCorpID);

    // Avatar links ---------------------------------------------------------------------------
    // Replaces every link with the given ones (kept under `corpID`); an empty list changes
    // nothing and answers true.
    [[nodiscard]] bool updateLocalContactsUrlData(
        const std::vector<PXContactUrlModel>& links, std::string_view corpID);
    [[nodiscard]] std::vector<PXContactUrlModel> getAllLocalContactsUrl();
    [[nodiscard]] std::optional<std::string> getContactHeadIconURLStringByContacterID(
        std::string_view contactID);
    // The avatar address of every person of the corp's rows.
    [[nodiscard]] std::vector<PXContactUrlModel> getAllLocalUrlModelWithCorpID(
        std::string_view corpID);

private:
    JTContactsDatabase(std::string userID, std::string corpID, std::int64_t corpNumber,
        std::string path, std::shared_ptr<JTDBHelper> helper);

    bool upsertContacts(const Contacts& contacts, std::optional<std::int64_t> forcedCorp);
    bool deleteMemberships(std::string_view contactID, std::int64_t corp);
    bool insertMemberships(
        const std::vector<std::shared_ptr<JTContacterDeptInfo>>& infos, std::string_view contactID);
    bool wipe(std::string_view table, std::string_view corpID);
    Contacts listing(std::string_view sql, const std::vector<foundation::Value>& args,
        bool splitOrgs, bool preferOwnCorp);
    // Sets each person's memberships of `corp` (row order) and, when his stored `orgs` names no
    // department, the ids of those memberships as `orgs`.
    void fillMemberships(Contacts& contacts, std::int64_t corp);
    std::vector<std::string> subtree(std::int64_t corp, std::int64_t deptID);
    // getLiveMembershipNumbersWithCorpID one membership at a time; false when a read failed.
    bool forEachLiveMembership(std::int64_t corp, const MembershipFn& onMembership);
    void removeCachedAvatars(const std::vector<std::string>& contactIDs);

    std::string userID_;
    std::string corpID_;
    std::int64_t corpNumber_ = 0;
    std::string databasePath_;
    std::shared_ptr<JTDBHelper> helper_;
};
