// Invitation rows from the phone book. The book, the pinyin and the store's numbers are read on
// the model's serial queue into a private grouping that main takes over whole; the store's
// live numbers are read in one statement per read and looked up in memory.
#include "app/UI/corp/JTInviteFriendModel.h"

#include "app/Categories/Diacritics.h"
#include "app/Categories/LocalizedCompare.h"
#include "app/Categories/Pinyin.h"
#include "app/account/JTProfile.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n
            = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::size_t JTInviteFriendModel::Grouping::rowCount() const
{
    return std::accumulate(rows.begin(), rows.end(), std::size_t { 0 },
        [](std::size_t n, const std::vector<Row>& section) { return n + section.size(); });
}

std::shared_ptr<JTInviteFriendModel> JTInviteFriendModel::create(
    std::shared_ptr<device::AddressBook> book)
{
    return std::shared_ptr<JTInviteFriendModel>(new JTInviteFriendModel(std::move(book)));
}

JTInviteFriendModel::JTInviteFriendModel(std::shared_ptr<device::AddressBook> book)
    : book_(std::move(book))
    , store_(JTContactsDatabase::create())
    , queue_(foundation::DispatchQueue::createSerial("invite.friend.read"))
{
}

std::string JTInviteFriendModel::cleanNumber(const std::string& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '-' || c == '(' || c == ')' || c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        // No-break (U+00A0) and ideographic (U+3000) blanks are white space too.
        if (raw.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
            continue;
        }
        if (raw.compare(i, 3, "\xE3\x80\x80") == 0) {
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string JTInviteFriendModel::composeName(const device::Person& person)
{
    return person.lastName + person.firstName;
}

std::string JTInviteFriendModel::phoneticOf(const std::string& name)
{
    return transformMandarinToLatin(name);
}

std::string JTInviteFriendModel::sectionKey(const std::string& phonetic)
{
    if (phonetic.empty())
        return kNoPinyinKey;
    // "Ł" and "Ø" have no marks to drop and would stand beside "L" and "O" as keys of their own.
    std::string first = characters(phonetic).front();
    if (const std::string plain = stripDiacritics(first); !plain.empty())
        first = characters(plain).front();  // a lone combining mark strips to nothing
    if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z')
        first[0] = static_cast<char>(first[0] - 'a' + 'A');
    return first;
}

std::string JTInviteFriendModel::initials(const std::string& name)
{
    auto chars = characters(name);
    if (chars.size() < 3)
        return name;
    return chars[chars.size() - 2] + chars[chars.size() - 1];
}

std::string JTInviteFriendModel::portraitImageName(const std::string& name)
{
    // FNV-1a: the same picture for the same name in every run.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return "photo_" + std::to_string(hash % 7);
}

JTInviteFriendModel::Grouping JTInviteFriendModel::build(
    const std::vector<device::Person>& people, const Lookup& isMember)
{
    std::map<std::string, std::vector<Row>> byKey;
    for (const device::Person& person : people) {
        const std::string name = composeName(person);
        if (name.empty())
            continue;
        const std::string phonetic = phoneticOf(name);
        const std::string key = sectionKey(phonetic);
        for (const auto& phone : person.phones) {
            std::string number = cleanNumber(phone.value);
            const bool member = isMember && isMember(number);
            byKey[key].push_back(
                std::make_shared<JTInviteFriendObject>(name, std::move(number), phonetic, member));
        }
    }
    Grouping grouping;
    for (auto& [key, rows] : byKey)
        grouping.keys.push_back(key);
    std::stable_sort(grouping.keys.begin(), grouping.keys.end(), LocalizedCaseInsensitiveLess {});
    for (const auto& key : grouping.keys)
        grouping.rows.push_back(std::move(byKey[key]));
    return grouping;
}

void JTInviteFriendModel::read(std::function<void(ReadResult)> done)
{
    const std::uint64_t generation = ++readGeneration_;
    const auto status = book_->authorizationStatus();
    if (status == device::AuthorizationStatus::Restricted
        || status == device::AuthorizationStatus::Denied) {
        pendingRead_ = 0;
        if (done)
            done(ReadResult::Denied);
        return;
    }
    pendingRead_ = generation;
    if (status == device::AuthorizationStatus::Authorized) {
        readGranted(generation, std::move(done));
        return;
    }
    // Whatever the answer, the read goes on: a refusal reads as a book without people.
    std::weak_ptr<JTInviteFriendModel> weak = weak_from_this();
    book_->requestAccess([weak, generation, done = std::move(done)](bool) mutable {
        foundation::DispatchQueue::main()->async([weak, generation, done = std::move(done)] {
            if (auto self = weak.lock(); self && generation == self->readGeneration_)
                self->readGranted(generation, done);
        });
    });
}

void JTInviteFriendModel::readGranted(
    std::uint64_t generation, std::function<void(ReadResult)> done)
{
    std::weak_ptr<JTInviteFriendModel> weak = weak_from_this();
    auto book = book_;
    auto store = store_;
    queue_->async([weak, generation, book, store, done = std::move(done)] {
        auto people = book->allPeople();
        std::vector<device::Person> everyone;
        if (people)
            everyone = std::move(people.value());
        // The store's numbers are read once, and only they: a look-up per number scans the
        // whole table, and whole records of a corp of 50,000 cost more than the rest together.
        std::unordered_set<std::string> members;
        if (store) {
            auto phones = store->getAllLocalPhones();
            members.reserve(phones.size());
            for (auto& phone : phones)
                members.insert(std::move(phone));
        }
        auto built = std::make_shared<Grouping>(build(everyone,
            [&members](const std::string& number) { return members.count(number) != 0; }));
        foundation::DispatchQueue::main()->async([weak, generation, built, done] {
            auto self = weak.lock();
            if (!self || generation != self->readGeneration_)
                return;  // a newer read is on its way
            self->pendingRead_ = 0;
            self->grouping_ = std::move(*built);
            if (done)
                done(self->grouping_.keys.empty() ? ReadResult::Empty : ReadResult::Loaded);
        });
    });
}

void JTInviteFriendModel::invite(const Row& row, std::function<void(bool)> done)
{
    if (!row) {
        if (done)
            done(false);
        return;
    }
    std::weak_ptr<JTInviteFriendModel> weak = weak_from_this();
    JTPlatformManager::userOperationWithAction(
        JTMemberAction::Invite, "", row->contacterName, row->phoneNum,
        [weak, row, done](const std::string&) {
            if (!weak.lock())
                return;
            row->isAppended = true;
            if (done)
                done(true);
        },
        [weak, done](const JTError& error) {
            if (!weak.lock())
                return;
            foundation::logWarning("corp", "invitation failed: " + error.displayText());
            if (done)
                done(false);
        });
}

void JTInviteFriendModel::refreshCorpContacts()
{
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        JTProfile::shareInstance()->getCorpID().value_or("0"), nullptr, nullptr);
}
