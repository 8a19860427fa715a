// The member list's grouping, built off the main thread and handed over whole: administrators
// under "创建者", everybody else under the upper-cased first letter of his pinyin, or
// "没有拼音"; the message gateway ("80716") left out. Titles follow the localised,
// case-insensitive order; rows within a title follow the pinyin by plain comparison.
//
// A corp of tens of thousands keeps only what a row shows and is grouped by; a row's full record
// is read from the store the rows came from when the row is first asked for, together with the
// next rows, and kept. Reading and grouping run on any one thread; records are asked for on the
// thread that owns the grouping (the main thread for the screen).
#pragma once

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct CorpMemberSections {
    static constexpr const char* kAdminTitle = "创建者";
    static constexpr const char* kNoPinyinTitle = "没有拼音";
    static constexpr const char* kGatewayID = "80716";
    // Records read at once when a row without one is asked for: about two screenfuls.
    static constexpr std::size_t kRecordsPerRead = 32;

    struct Member {
        JTMemberListRow row;
        // Set by recordAt.
        std::shared_ptr<JTContacter> record;
    };

    std::vector<std::string> titles;
    std::vector<std::vector<Member>> rows;  // one list per title
    // Where records of the rows are read; null for a grouping built from given rows.
    std::shared_ptr<JTContactsDatabase> store;

    // Reads every member of `store` (nullptr gives no sections) and groups them. `admins` is the
    // corp information's "admins" (numbers or texts).
    [[nodiscard]] static CorpMemberSections load(
        std::shared_ptr<JTContactsDatabase> store, const foundation::Value& admins);
    [[nodiscard]] static CorpMemberSections build(
        std::vector<JTMemberListRow> members, const foundation::Value& admins);
    [[nodiscard]] std::size_t memberCount() const;
    // The full record of a row; a person no longer in the store (or a grouping without one) gets
    // a record of what his row shows. nullptr outside the rows.
    [[nodiscard]] std::shared_ptr<JTContacter> recordAt(std::size_t section, std::size_t row);
};
