// The member list's grouping, built off the main thread and handed over whole: administrators
// under "创建者", everybody else under the upper-cased first letter of his pinyin, or
// "没有拼音"; the message gateway ("80716") left out. Titles follow the localised,
// case-insensitive order; rows within a title follow the pinyin by plain comparison.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

struct CorpMemberSections {
    static constexpr const char* kAdminTitle = "创建者";
    static constexpr const char* kNoPinyinTitle = "没有拼音";
    static constexpr const char* kGatewayID = "80716";

    std::vector<std::string> titles;
    std::vector<std::vector<std::shared_ptr<JTContacter>>> rows;  // one list per title

    // `admins` is the corp information's "admins" (numbers or texts).
    [[nodiscard]] static CorpMemberSections build(
        const std::vector<std::shared_ptr<JTContacter>>& members, const foundation::Value& admins);
    [[nodiscard]] static std::string titleFor(
        const JTContacter& member, const foundation::Value& admins);
    [[nodiscard]] std::size_t memberCount() const;
};
