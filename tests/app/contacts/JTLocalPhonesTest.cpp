// The lean read of the live people's phone numbers behind the phone-book invitation: the
// numbers of the people getAllLocalContacter lists, in its order, without building records.
#include "tests/app/contacts/ContactsTestSupport.h"

#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

TEST_F(ContactsStoreTest, LocalPhonesAreThoseOfTheListedPeople)
{
    EXPECT_TRUE(store_->getAllLocalPhones().empty());
    // 7 is met first in the related corp 13 and later in the own corp 12 with another number; 1
    // is in both the other way round; 5 is dead; 3 has no number; 8 lives only in corp 13.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("7", 13, "SevenThere", "", "1397") }, "13"));
    ASSERT_TRUE(store_->updateLocalContactData({
        person("1", 12, "One", "", "1381"),
        person("3", 12, "Three", "", ""),
        person("5", 12, "Gone", "", "1385", {}, 2),
        person("7", 12, "SevenHere", "", "1387"),
    }));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("1", 13, "OneThere", "", "1391"), person("8", 13, "Eight", "", "1398") }, "13"));

    Strings listed;
    for (const auto& c : store_->getAllLocalContacter()) {
        if (!c->phone.empty())
            listed.push_back(c->phone);
    }
    EXPECT_EQ(store_->getAllLocalPhones(), listed);
    EXPECT_EQ(store_->getAllLocalPhones(), (Strings { "1387", "1381", "1398" }));
}

}  // namespace
}  // namespace contactstest
