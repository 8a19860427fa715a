/*
 * Registers three model classes by name and checks that their members can then be read, written,
 * copied and archived through string keys. The fixture registers them once for the suite in the
 * shared registry; tests then go through setValueForKey and valueForKey for single members, or
 * through the dictionary functions for whole objects. Conversions between value kinds are the main
 * concern, along with what happens to unknown keys, unregistered classes and objects of the wrong
 * class.
 */
#include "platform/foundation/ModelRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

// Has fixed numbers because the registry reads and writes the member as its number.
enum class Presence : int { Offline = 0, Online = 1, Busy = 2 };

// Holds members of many different types, so that the conversions can be tried on one object.
struct RegistryContact : Model {
    std::string userID;
    std::string name;
    int age = 0;
    std::int64_t updated = 0;
    std::uint32_t unread = 0;
    bool isFriend = false;
    double score = 0;
    float ratio = 0;
    Presence status = Presence::Offline;
    Date birthday;
    Data avatar;
    Value extra;
};

// Refers to other models, singly and in a list, to test the class check on assignment.
struct RegistryGroup : Model {
    std::string groupID;
    std::shared_ptr<RegistryContact> owner;
    std::vector<std::shared_ptr<RegistryContact>> members;
};

struct RegistryVipContact : RegistryContact {
    std::string level;
};

class ModelRegistryTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the classes are not registered again for
    // each test.
    static void SetUpTestSuite()
    {
        ModelClass<RegistryContact>("RegistryContact")
            .property("userID", &RegistryContact::userID)
            .property("name", &RegistryContact::name)
            .property("age", &RegistryContact::age)
            .property("updated", &RegistryContact::updated)
            .property("unread", &RegistryContact::unread)
            .property("isFriend", &RegistryContact::isFriend)
            .property("score", &RegistryContact::score)
            .property("ratio", &RegistryContact::ratio)
            .property("status", &RegistryContact::status)
            .property("birthday", &RegistryContact::birthday)
            .property("avatar", &RegistryContact::avatar)
            .property("extra", &RegistryContact::extra);
        ModelClass<RegistryGroup>("RegistryGroup")
            .property("groupID", &RegistryGroup::groupID)
            .property("owner", &RegistryGroup::owner)
            .property("members", &RegistryGroup::members);
        // Only level is listed here; the other properties come through the base class, which is
        // named by its registered string.
        ModelClass<RegistryVipContact>("RegistryVipContact")
            .inherits("RegistryContact")
            .property("level", &RegistryVipContact::level);
    }

    ModelRegistry& registry = ModelRegistry::shared();
};

TEST_F(ModelRegistryTest, ClassNamesResolveBothWays)
{
    auto object = registry.create("RegistryContact");
    ASSERT_NE(object, nullptr);
    // create() returns a general pointer, so the cast proves that the real type was built.
    EXPECT_NE(std::dynamic_pointer_cast<RegistryContact>(object), nullptr);
    EXPECT_EQ(object->className(), "RegistryContact");
    // The name is found for an object made directly, not only for one that came from create().
    EXPECT_EQ(RegistryVipContact().className(), "RegistryVipContact");
    EXPECT_EQ(registry.create("NoSuchClass"), nullptr);
    EXPECT_EQ(registry.classNamed("NoSuchClass"), nullptr);

    // A model type that was not registered has an empty name.
    struct Unregistered : Model { };
    EXPECT_EQ(Unregistered().className(), "");
}

TEST_F(ModelRegistryTest, SetValueForKeyConvertsLikeKeyValueCoding)
{
    struct Case {
        const char* key;
        Value value;
        Value expected;  // what valueForKey answers afterwards
    };
    // Text is read as a number as far as it goes, so " 12 years" gives 12. Fractions are cut, 7.9
    // to 7. Numbers out of range stop at the limit of the member: 5000000000 becomes 2147483647 in
    // an int, and -3 becomes 0 in an unsigned one. Null and absent reset name to its empty value,
    // and text offered to a Data member leaves it empty.
    const std::vector<Case> cases = {
        { "name", Value("Ann"), Value("Ann") },
        { "name", Value(42), Value("42") },  // text from a number
        { "name", Value(1.5), Value("1.5") }, { "name", Value::null(), Value("") },  // Null clears
        { "name", Value(), Value("") },  // absent clears
        { "age", Value("37"), Value(37) },  // number from text
        { "age", Value(" 12 years"), Value(12) }, { "age", Value(7.9), Value(7) },
        { "age", Value(5'000'000'000LL), Value(INT32_MAX) }, { "age", Value::null(), Value(0) },
        { "updated", Value("1700000000123"), Value(1700000000123LL) },
        { "unread", Value(-3), Value(0u) },  // no wrap to a huge count
        { "unread", Value("12"), Value(12u) }, { "isFriend", Value("true"), Value(true) },
        { "isFriend", Value(0), Value(false) }, { "isFriend", Value("YES"), Value(true) },
        { "score", Value("2.25"), Value(2.25) }, { "ratio", Value(0.5), Value(0.5f) },
        { "status", Value(2), Value(2) }, { "status", Value("1"), Value(1) },
        { "birthday", Value(Date { 86400 }), Value(Date { 86400 }) },
        { "birthday", Value(3600), Value(Date { 3600 }) },
        { "avatar", Value(Data { 1, 2 }), Value(Data { 1, 2 }) },
        { "avatar", Value("text"), Value(Data {}) },
        { "extra", Value(Array { Value(1) }), Value(Array { Value(1) }) },
        { "extra", Value::null(), Value::null() },  // a Value member keeps what it is given
    };
    // One object serves all rows, so a row that clears a member has an earlier value to remove:
    // Null arrives when name still holds "1.5".
    RegistryContact contact;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + c.value.description());
        // True means that the key is known, not that the value could be converted; the row giving
        // text to avatar also answers true.
        EXPECT_TRUE(registry.setValueForKey(contact, c.key, c.value));
        Value read = registry.valueForKey(contact, c.key);
        EXPECT_EQ(read, c.expected);
        // Numbers are compared by value alone, as the kind of number read back may differ from the
        // one written in the table.
        if (!c.expected.isNumber()) {
            EXPECT_EQ(read.kind(), c.expected.kind());
        }
    }
    // The last status row gave the text "1", which must have arrived in the enum member itself.
    EXPECT_EQ(contact.status, Presence::Online);
}

TEST_F(ModelRegistryTest, UnknownKeysAndClassesChangeNothing)
{
    RegistryContact contact;
    contact.name = "kept";
    EXPECT_FALSE(registry.setValueForKey(contact, "nickname", Value("x")));
    // An unknown key reads as absent, which can be told apart from a Null that was stored.
    EXPECT_TRUE(registry.valueForKey(contact, "nickname").isAbsent());
    EXPECT_EQ(contact.name, "kept");

    // The member name exists in C++, but without a registration the registry cannot reach it.
    struct Unregistered : Model {
        std::string name;
    } other;
    EXPECT_FALSE(registry.setValueForKey(other, "name", Value("x")));
    EXPECT_TRUE(registry.toDictionary(other).empty());
}

TEST_F(ModelRegistryTest, DictionaryRoundTripKeepsEveryProperty)
{
    RegistryContact contact;
    contact.userID = "u1";
    contact.name = "张伟";
    contact.age = 30;
    contact.unread = 4;
    contact.isFriend = true;
    contact.score = 9.5;
    contact.status = Presence::Busy;
    contact.birthday = Date { 100 };
    contact.avatar = { 9, 8 };
    contact.extra = Value(Dictionary { { "k", Value("v") } });

    Dictionary d = registry.toDictionary(contact);
    // Keys follow the order of the property() calls, which callers can see when they walk the
    // dictionary.
    EXPECT_EQ(d.keys().front(), "userID");  // declaration order
    EXPECT_EQ(d["name"].string(), "张伟");

    auto copy = registry.fromDictionary<RegistryContact>(d);
    ASSERT_NE(copy, nullptr);
    // Comparing the dictionaries also covers members that were not set above, such as updated and
    // ratio.
    EXPECT_EQ(registry.toDictionary(*copy), d);
    EXPECT_EQ(copy->status, Presence::Busy);
    EXPECT_EQ(copy->extra["k"].string(), "v");
}

TEST_F(ModelRegistryTest, FromDictionarySetsOnlyKnownKeysFromServerJsonShapes)
{
    // The kinds differ from the members on purpose: a number for a text ID, text for the age, and
    // 1 for a bool. The unknown key must be passed over without failing the whole object.
    Dictionary server { { "userID", Value(12345) }, { "age", Value("41") },
        { "unknownField", Value("ignored") }, { "isFriend", Value(1) } };
    auto contact = registry.fromDictionary<RegistryContact>(server);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->userID, "12345");
    EXPECT_EQ(contact->age, 41);
    EXPECT_TRUE(contact->isFriend);
    // A key missing from the dictionary leaves the member at its default.
    EXPECT_EQ(contact->name, "");
    EXPECT_EQ(registry.fromDictionary("NoSuchClass", server), nullptr);
}

TEST_F(ModelRegistryTest, ModelPropertiesTakeOnlyObjectsOfTheirClass)
{
    auto owner = std::make_shared<RegistryContact>();
    owner->userID = "boss";
    auto vip = std::make_shared<RegistryVipContact>();
    RegistryGroup group;

    EXPECT_TRUE(registry.setValueForKey(group, "owner", Value(owner)));
    EXPECT_EQ(group.owner, owner);
    // Setting an object of an unrelated class still answers true, but the old owner is not kept.
    EXPECT_TRUE(registry.setValueForKey(group, "owner", Value(std::make_shared<RegistryGroup>())));
    EXPECT_EQ(group.owner, nullptr);  // wrong class clears
    EXPECT_TRUE(registry.setValueForKey(group, "owner", Value(vip)));
    EXPECT_EQ(group.owner, vip);  // a subclass fits

    // Of the four elements only the two contacts are taken. Order is kept, so vip moves from index
    // 2 to index 1.
    Array members { Value(owner), Value("not a model"), Value(vip), Value::null() };
    EXPECT_TRUE(registry.setValueForKey(group, "members", Value(members)));
    ASSERT_EQ(group.members.size(), 2u);
    EXPECT_EQ(group.members[1], vip);
    EXPECT_EQ(registry.valueForKey(group, "members").count(), 2u);

    // An absent value empties the list, as it clears a single member.
    EXPECT_TRUE(registry.setValueForKey(group, "members", Value()));
    EXPECT_TRUE(group.members.empty());
}

TEST_F(ModelRegistryTest, SubclassInheritsBaseProperties)
{
    RegistryVipContact vip;
    EXPECT_TRUE(registry.setValueForKey(vip, "name", Value("Vee")));
    // The subclass's own member converts as well: the number 3 becomes the text "3".
    EXPECT_TRUE(registry.setValueForKey(vip, "level", Value(3)));
    EXPECT_EQ(vip.name, "Vee");
    EXPECT_EQ(vip.level, "3");
    Dictionary d = registry.toDictionary(vip);
    EXPECT_TRUE(d.contains("userID"));
    // Inherited properties come first and those of the subclass last.
    EXPECT_EQ(d.keys().back(), "level");
}

// A property's accessors take the object of their class, a subclass, or answer nothing.
TEST_F(ModelRegistryTest, PropertyAccessorsCheckTheObjectsClass)
{
    auto info = registry.classNamed("RegistryContact");
    ASSERT_NE(info, nullptr);
    const PropertyInfo* name = info->property("name");
    ASSERT_NE(name, nullptr);

    RegistryContact contact;
    RegistryVipContact vip;
    RegistryGroup group;
    struct Case {
        const char* what;
        Object* object;
        bool fits;
    };
    const std::vector<Case> cases = {
        { "its own class", &contact, true },
        { "a subclass", &vip, true },
        { "an unrelated class", &group, false },
    };
    // Both accessors are tried on each object: for the unrelated one, set() must do nothing and
    // get() must answer absent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        name->set(*c.object, Value("Zed"));
        Value got = name->get(*c.object);
        EXPECT_EQ(got.isAbsent(), !c.fits);
        if (c.fits) {
            EXPECT_EQ(got.string(), "Zed");
        }
    }
    // The refused set() must not have written into the unrelated object.
    EXPECT_EQ(group.groupID, "");
}

TEST_F(ModelRegistryTest, ArchiveDictionaryUsesUnderscoredNamesAndSetsOnlyPresentKeys)
{
    RegistryContact contact;
    contact.userID = "u9";
    contact.age = 5;
    Dictionary archived = registry.archiveDictionary(contact);
    EXPECT_EQ(archived["_userID"].string(), "u9");
    EXPECT_FALSE(archived.contains("userID"));

    RegistryContact target;
    target.name = "untouched";
    // Only "_age" matches a property. The plain "age", the lone underscore and the unknown "_nope"
    // are passed over, so age becomes 8 and not 99.
    registry.applyArchiveDictionary(target,
        Dictionary {
            { "_age", Value(8) }, { "age", Value(99) }, { "_", Value(1) }, { "_nope", Value(1) } });
    EXPECT_EQ(target.age, 8);
    // Unlike a Null, a key that is not present does not clear the member.
    EXPECT_EQ(target.name, "untouched");
}

}  // namespace
}  // namespace foundation
