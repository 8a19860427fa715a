// The address book over one vCard 3.0 file. The book is small (hundreds of people) and read in
// one pass at launch, so it is parsed whole into memory on first use and written whole on
// save(). Parsing never fails: what cannot be read is skipped, so a damaged file loses only
// its damaged cards. Standard labels travel as TEL types; other labels as a grouped
// X-ABLABEL line beside their number.
#include "platform/device/AddressBook.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <utility>

namespace device {
namespace {

// Guards the sharedBook pointer. The people inside a book are guarded by that book's own mutex_.
std::mutex addressBookMutex;
std::shared_ptr<AddressBook> sharedBook;

constexpr std::size_t kMaxLineOctets = 75;

// Labels written as TEL types, and the type sets they are read back from.
struct TypeLabel {
    const char* label;
    std::set<std::string> types;
};
// The labels "other", "main" and "iPhone" have no row here, so vCardText() writes them as grouped
// X-ABLABEL lines, like text the user typed. A new row changes both directions at once, since
// labelOfTypes() reads the same table.
const std::vector<TypeLabel>& typeLabels()
{
    static const std::vector<TypeLabel> table = {
        { kHomeLabel, { "HOME" } },
        { kWorkLabel, { "WORK" } },
        { kPhoneMobileLabel, { "CELL" } },
        { kPhoneHomeFAXLabel, { "HOME", "FAX" } },
        { kPhoneWorkFAXLabel, { "WORK", "FAX" } },
        { kPhonePagerLabel, { "PAGER" } },
    };
    return table;
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 sequences pass through
// untouched.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Writing ----------------------------------------------------------------------------------------

std::string escapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        case '\n':
            // A line feed inside a value becomes the two characters backslash and n, so it can't
            // end the content line when unfoldedLines() reads the text back.
            out += "\\n";
            break;
        case '\r':
            break;  // a bare CR would end the line early in readers that split on it
        default:
            out += c;
        }
    }
    return out;
}

// Appends `line` folded into pieces of at most 75 octets, never inside a UTF-8 sequence.
void appendFolded(std::string& out, const std::string& line)
{
    std::size_t pos = 0;
    std::size_t room = kMaxLineOctets;
    // An ASCII line of 160 octets is cut into 75, 74 and 11 octets. With their leading space, the
    // second and third physical lines hold 75 and 12.
    while (line.size() - pos > room) {
        std::size_t cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = kMaxLineOctets - 1;  // the leading space counts
    }
    out.append(line, pos, std::string::npos);
    out += "\r\n";
}

// Joins the names with a space when both are set; "Ann" alone gives "Ann" without a trailing
// space. The organization stands in only when both names are empty, and the result is empty when
// that is empty too.
std::string displayName(const Person& person)
{
    std::string name = person.firstName;
    if (!person.lastName.empty())
        name += (name.empty() ? "" : " ") + person.lastName;
    if (name.empty())
        name = person.organization;
    return name;
}

// Reading ----------------------------------------------------------------------------------------

// Splits on unescaped `separator`; pieces keep their escapes.
std::vector<std::string> splitEscaped(const std::string& text, char separator)
{
    // Starting with one empty piece means the result is never empty. Callers rely on this when
    // they take element 0 without a check.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The backslash and the character after it are copied as a pair, so an escaped separator
        // can't split: "a\;b;c" gives "a\;b" and "c". A backslash at the very end has no partner
        // and is kept as a plain character.
        if (text[i] == '\\' && i + 1 < text.size()) {
            pieces.back() += text[i];
            pieces.back() += text[++i];
        } else if (text[i] == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += text[i];
        }
    }
    return pieces;
}

std::string unescapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text escapes nothing and stays in the result.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        // Any escaped character other than n or N stands for itself, which undoes what
        // escapeText() does to backslash, semicolon and comma.
        out += (next == 'n' || next == 'N') ? '\n' : next;
    }
    return out;
}

// Physical lines joined into logical ones (a line starting with a blank continues the last).
std::vector<std::string> unfoldedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Lines are split at LF and a CR before it is dropped, so files with either LF or CRLF
        // endings read the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Exactly one blank is removed, the one folding put in. A space of the value that happened
        // to follow the cut is therefore kept. A blank-led line at the very start has nothing to
        // continue and stands as its own line.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line, 1, std::string::npos);
        else
            lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// One logical line taken apart: "Item1.TEL;TYPE=cell:555" gives group "item1", name "TEL", types {
// "CELL" } and value "555". The value keeps its escapes because N and ORG must be split at plain
// semicolons before they are unescaped.
struct ContentLine {
    std::string group;
    std::string name;  // upper case
    std::vector<std::string> types;  // upper case, from TYPE= and bare parameters
    std::string value;  // still escaped
};

std::optional<ContentLine> parseLine(const std::string& line)
{
    // The value starts at the first colon outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Without a colon, or with nothing before it, this is no content line; peopleFromVCardText()
    // skips it and goes on with the card.
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;

    ContentLine parsed;
    parsed.value = line.substr(colon + 1);
    std::vector<std::string> head = splitEscaped(line.substr(0, colon), ';');
    std::string name = head[0];
    if (auto dot = name.find('.'); dot != std::string::npos) {
        // Groups are put in lower case so that "Item1.TEL" and "item1.X-ABLABEL" still find each
        // other in CardBuilder.
        parsed.group = lower(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    parsed.name = upper(name);
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string param = head[i];
        std::string values = param;
        // A parameter without "=" counts as a type, so "TEL;CELL" reads like "TEL;TYPE=CELL".
        // Named parameters other than TYPE have no bearing on the label and are passed over.
        if (auto eq = param.find('='); eq != std::string::npos) {
            if (upper(param.substr(0, eq)) != "TYPE")
                continue;
            values = param.substr(eq + 1);
        }
        for (std::string& type : splitEscaped(values, ',')) {
            // Quotes are removed after the split at commas, so TYPE="home,fax" also yields HOME
            // and FAX.
            type.erase(std::remove(type.begin(), type.end(), '"'), type.end());
            if (!type.empty())
                parsed.types.push_back(upper(type));
        }
    }
    return parsed;
}

// VOICE and PREF don't tell one label from another and are left out. The rest is compared as a
// set, so order and repeats don't matter: "FAX,HOME,VOICE" gives "home fax". If nothing remains
// the number has no label, while a combination missing from the table, such as HOME with CELL,
// becomes "other".
std::string labelOfTypes(const std::vector<std::string>& types)
{
    std::set<std::string> meaningful;
    for (const std::string& type : types)
        if (type != "VOICE" && type != "PREF")
            meaningful.insert(type);
    if (meaningful.empty())
        return {};
    // The sets must be equal, not merely overlap; otherwise HOME with FAX would be taken for plain
    // "home".
    for (const TypeLabel& entry : typeLabels())
        if (entry.types == meaningful)
            return entry.label;
    return kOtherLabel;
}

// The whole text must be one positive decimal number that fits RecordID. Empty text, "12a", "0",
// "-3" and a number out of range give kInvalidRecordID, which ensureLoaded() later replaces.
RecordID parseRecordID(const std::string& text)
{
    RecordID id = kInvalidRecordID;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id <= 0)
        return kInvalidRecordID;
    return id;
}

// One card being read: numbers keep their group so a grouped label can find them.
struct CardBuilder {
    Person person;
    // Runs parallel to person.phones: take() adds to both for each TEL line, and finish() pairs
    // them by index.
    std::vector<std::string> phoneGroups;
    // Labels are collected here and applied in finish(), so an X-ABLABEL line may come before or
    // after its number.
    std::map<std::string, std::string> groupLabels;
    // Stays false for a card with nothing but a UID or an empty FN, and peopleFromVCardText() then
    // drops the card.
    bool hasContent = false;
    bool hasN = false;
    std::string formattedName;

    // Moves the person out, so it may be called once per builder; the caller discards the builder
    // straight afterwards.
    Person finish()
    {
        // A card with only a display name keeps it as the first name.
        if (!hasN)
            person.firstName = formattedName;
        for (std::size_t i = 0; i < person.phones.size(); ++i) {
            // A grouped label replaces the one worked out from the TEL types, so a typed number
            // with its own label line shows the latter.
            auto label = groupLabels.find(phoneGroups[i]);
            if (!phoneGroups[i].empty() && label != groupLabels.end())
                person.phones[i].label = label->second;
        }
        return std::move(person);
    }

    // A repeated UID, N, FN or ORG line replaces the earlier one, while each TEL line adds a
    // number. Names not listed here are ignored.
    void take(const ContentLine& line)
    {
        if (line.name == "UID") {
            person.recordID = parseRecordID(unescapeText(line.value));
        } else if (line.name == "N") {
            // Splitting comes before unescaping, so an escaped semicolon stays inside its name.
            // The family name comes first: "N:Li;Ann;;;" gives last name "Li" and first name
            // "Ann". Components after the second are not kept.
            std::vector<std::string> parts = splitEscaped(line.value, ';');
            person.lastName = unescapeText(parts[0]);
            person.firstName = parts.size() > 1 ? unescapeText(parts[1]) : std::string();
            hasN = true;
            hasContent = true;
        } else if (line.name == "FN") {
            formattedName = unescapeText(line.value);
            hasContent = hasContent || !formattedName.empty();
        } else if (line.name == "ORG") {
            // The first component is the organization itself; units listed after it are not kept.
            person.organization = unescapeText(splitEscaped(line.value, ';')[0]);
            hasContent = true;
        } else if (line.name == "TEL") {
            person.phones.push_back({ labelOfTypes(line.types), unescapeText(line.value) });
            phoneGroups.push_back(line.group);
            // A number alone is enough to keep a card, even when it has no name.
            hasContent = true;
        } else if (line.name == "X-ABLABEL" && !line.group.empty()) {
            groupLabels[line.group] = unescapeText(line.value);
        }
    }
};

// Case is ignored for ASCII letters only; other bytes must match exactly.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == lower(prefix);
}

}  // namespace

// Shared book -------------------------------------------------------------------------------------

std::shared_ptr<AddressBook> AddressBook::shared()
{
    std::lock_guard lock(addressBookMutex);
    if (!sharedBook)
        sharedBook = std::make_shared<AddressBook>(defaultPath());
    return sharedBook;
}

// Callers that still hold the old book keep using it. The next shared() makes a separate book that
// reads the file again, without unsaved changes of the old one.
void AddressBook::resetShared()
{
    std::lock_guard lock(addressBookMutex);
    sharedBook.reset();
}

std::filesystem::path AddressBook::defaultPath()
{
    return foundation::AppHome::library() / "AddressBook" / "AddressBook.vcf";
}

// Reads no file; that waits for ensureLoaded(). The class declares queue_ before gate_, and that
// order must stay, because gate_ is built from queue_.
AddressBook::AddressBook(std::filesystem::path file)
    : path_(std::move(file))
    , queue_(foundation::DispatchQueue::createSerial("device.addressbook"))
    , gate_(queue_)
{
}

// Access ------------------------------------------------------------------------------------------

AuthorizationStatus AddressBook::authorizationStatus() const
{
    return gate_.status();
}

void AddressBook::requestAccess(AccessCompletion completion)
{
    assert(completion && "requestAccess needs a completion");
    gate_.request([completion = std::move(completion)](AuthorizationStatus status) {
        // The completion gets a plain yes or no: every status other than Authorized counts as
        // refused.
        completion(status == AuthorizationStatus::Authorized);
    });
}

void AddressBook::setAuthorizationStatus(AuthorizationStatus status)
{
    gate_.setStatus(status);
}

void AddressBook::setAccessAnswer(bool grant)
{
    gate_.setAnswerWhenAsked(grant);
}

void AddressBook::setSaveFailure(std::optional<foundation::Error> error)
{
    std::lock_guard lock(mutex_);
    saveFailure_ = std::move(error);
}

// Public operations call this before taking mutex_ and before loading, so a refused caller causes
// no file read. The status is asked again each time, so a change of access applies to the next
// call.
foundation::Status AddressBook::checkAccess() const
{
    AuthorizationStatus status = gate_.status();
    if (status != AuthorizationStatus::Authorized)
        return accessError(status, "address book");
    return {};
}

foundation::Status AddressBook::ensureLoaded()
{
    // loaded_ is set at the very end, so a failed read is tried again by the next call, while a
    // successful one is never repeated for this book.
    if (loaded_)
        return {};
    auto text = foundation::FileManager::defaultManager().readText(path_);
    if (!text) {
        // Only a missing file counts as an empty book. Any other read error goes back to the
        // caller, which also keeps save() from replacing a file whose people were never read.
        if (!text.error().is(foundation::kPOSIXErrorDomain, ENOENT))
            return text.error();
        text = std::string();
    }
    people_ = peopleFromVCardText(*text);
    // Cards without a usable or unique id get fresh ones after the highest id in the file.
    RecordID highest = 0;
    for (const Person& person : people_)
        highest = std::max(highest, person.recordID);
    nextID_ = highest + 1;
    // With ids 5, invalid, 5 and 2 in file order, the highest is 5 and nextID_ starts at 6. The
    // first card keeps 5, the second gets 6, the repeated 5 becomes 7, and 2 stays. Sorted, the
    // book holds 2, 5, 6 and 7, and the next new person gets 8.
    std::set<RecordID> seen;
    for (Person& person : people_) {
        if (person.recordID == kInvalidRecordID || !seen.insert(person.recordID).second)
            person.recordID = nextID_++;
        seen.insert(person.recordID);
    }
    // Establishes the id order that callers are promised. Later changes keep it without sorting:
    // new ids are appended in rising order, and updating or erasing a record doesn't reorder the
    // others.
    std::sort(people_.begin(), people_.end(),
        [](const Person& a, const Person& b) { return a.recordID < b.recordID; });
    loaded_ = true;
    dirty_ = false;
    return {};
}

// People ------------------------------------------------------------------------------------------

foundation::Result<std::vector<Person>> AddressBook::allPeople()
{
    if (auto access = checkAccess(); !access)
        return access.error();
    std::lock_guard lock(mutex_);
    if (auto loaded = ensureLoaded(); !loaded)
        return loaded.error();
    // Hands out a copy, so personCount(), peopleWithName() and person() can work on the result
    // after mutex_ is released. Those methods must not hold mutex_ themselves, because it is taken
    // here and is not recursive.
    return people_;
}

foundation::Result<std::size_t> AddressBook::personCount()
{
    auto people = allPeople();
    if (!people)
        return people.error();
    return people->size();
}

foundation::Result<std::vector<Person>> AddressBook::peopleWithName(const std::string& name)
{
    auto people = allPeople();
    if (!people)
        return people.error();
    std::vector<Person> found;
    // Every text begins with the empty string, so without this test an empty name would match the
    // whole book.
    if (name.empty())
        return found;
    for (Person& person : *people) {
        // For first name "Ann" and last name "Li" the forms are "Ann", "Li", "Ann Li" and "LiAnn",
        // so typing "ann l" finds her through the third.
        const std::string forms[] = { person.firstName, person.lastName,
            person.firstName + " " + person.lastName, person.lastName + person.firstName };
        if (std::any_of(std::begin(forms), std::end(forms),
                [&](const std::string& form) { return startsWithIgnoringCase(form, name); }))
            found.push_back(std::move(person));
    }
    return found;
}

foundation::Result<Person> AddressBook::person(RecordID recordID)
{
    auto people = allPeople();
    if (!people)
        return people.error();
    for (Person& person : *people)
        if (person.recordID == recordID)
            return std::move(person);
    return deviceError(DeviceError::NotFound, "no person " + std::to_string(recordID));
}

// Changes -----------------------------------------------------------------------------------------

foundation::Result<RecordID> AddressBook::addPerson(Person person)
{
    if (auto access = checkAccess(); !access)
        return access.error();
    std::lock_guard lock(mutex_);
    if (auto loaded = ensureLoaded(); !loaded)
        return loaded.error();
    // Replaces any id the caller set. An id freed by removePerson() is not given out again by this
    // book, since nextID_ only moves forward.
    person.recordID = nextID_++;
    people_.push_back(std::move(person));
    dirty_ = true;
    // The argument has been moved from by now, so the id is read from the stored record.
    return people_.back().recordID;
}

// The whole record is replaced, so a caller who wants to change one field should start from the
// person that person() returned. Fields left empty in the argument become empty in the book.
foundation::Status AddressBook::updatePerson(const Person& person)
{
    if (auto access = checkAccess(); !access)
        return access.error();
    std::lock_guard lock(mutex_);
    if (auto loaded = ensureLoaded(); !loaded)
        return loaded.error();
    auto stored = std::find_if(people_.begin(), people_.end(),
        [&](const Person& p) { return p.recordID == person.recordID; });
    if (stored == people_.end())
        return deviceError(DeviceError::NotFound, "no person " + std::to_string(person.recordID));
    *stored = person;
    dirty_ = true;
    return {};
}

foundation::Status AddressBook::removePerson(RecordID recordID)
{
    if (auto access = checkAccess(); !access)
        return access.error();
    std::lock_guard lock(mutex_);
    if (auto loaded = ensureLoaded(); !loaded)
        return loaded.error();
    auto stored = std::find_if(
        people_.begin(), people_.end(), [&](const Person& p) { return p.recordID == recordID; });
    if (stored == people_.end())
        return deviceError(DeviceError::NotFound, "no person " + std::to_string(recordID));
    people_.erase(stored);
    dirty_ = true;
    return {};
}

bool AddressBook::hasUnsavedChanges() const
{
    std::lock_guard lock(mutex_);
    return dirty_;
}

foundation::Status AddressBook::save()
{
    if (auto access = checkAccess(); !access)
        return access.error();
    std::lock_guard lock(mutex_);
    // The test failure comes after the access check and before loading, so a refused caller still
    // sees the access error and no file is touched.
    if (saveFailure_)
        return *saveFailure_;
    // Saving may be the first use of the book. Without loading first, the still empty people_
    // would be written over the existing file.
    if (auto loaded = ensureLoaded(); !loaded)
        return loaded.error();
    auto& files = foundation::FileManager::defaultManager();
    // The folder may not exist yet, since loading accepts a missing file as an empty book.
    if (auto folder = files.createDirectory(path_.parent_path()); !folder)
        return folder.error();
    // Personal data of other people: readable by this user only.
    if (auto written = files.writeAtomically(path_, vCardText(people_), 0600); !written)
        return written.error();
    // Reached only after the write succeeded; a failed save leaves the changes marked as unsaved,
    // so the caller can try again.
    dirty_ = false;
    return {};
}

// vCard text --------------------------------------------------------------------------------------

std::string AddressBook::vCardText(const std::vector<Person>& people)
{
    std::string out;
    for (const Person& person : people) {
        appendFolded(out, "BEGIN:VCARD");
        appendFolded(out, "VERSION:3.0");
        // A person without a valid id gets no UID line; on loading, such a card receives a fresh
        // id.
        if (person.recordID > 0)
            appendFolded(out, "UID:" + std::to_string(person.recordID));
        // N is written even when both names are empty. For a person with just an organization, FN
        // holds that organization, and a card without N would be read back with it as the first
        // name. The semicolons between components are plain, while those inside names are escaped.
        appendFolded(
            out, "N:" + escapeText(person.lastName) + ";" + escapeText(person.firstName) + ";;;");
        appendFolded(out, "FN:" + escapeText(displayName(person)));
        if (!person.organization.empty())
            appendFolded(out, "ORG:" + escapeText(person.organization));
        // Numbering restarts with each card, which is enough because CardBuilder keeps groups per
        // card.
        int group = 0;
        for (const LabeledValue& phone : person.phones) {
            std::string value = escapeText(phone.value);
            auto typed = std::find_if(typeLabels().begin(), typeLabels().end(),
                [&](const TypeLabel& entry) { return phone.label == entry.label; });
            if (phone.label.empty()) {
                appendFolded(out, "TEL:" + value);
            } else if (typed != typeLabels().end()) {
                std::string types;
                // The types come out in the set's alphabetical order, so "home fax" is written as
                // TYPE=FAX,HOME.
                for (const std::string& type : typed->types)
                    types += (types.empty() ? "" : ",") + type;
                appendFolded(out, "TEL;TYPE=" + types + ":" + value);
            } else {
                // The first such number of a card gets "item1". A label "Boat" then gives an
                // "item1.TEL" line followed by "item1.X-ABLABEL:Boat", and the shared prefix ties
                // the two together on reading.
                std::string item = "item" + std::to_string(++group);
                appendFolded(out, item + ".TEL:" + value);
                appendFolded(out, item + ".X-ABLABEL:" + escapeText(phone.label));
            }
        }
        appendFolded(out, "END:VCARD");
    }
    return out;
}

std::vector<Person> AddressBook::peopleFromVCardText(const std::string& text)
{
    std::vector<Person> people;
    std::optional<CardBuilder> card;
    // Does nothing when no card is open, so BEGIN, END and the end of the text can all use it.
    // Resetting the builder keeps finish() from running twice on one card.
    auto close = [&] {
        if (card && card->hasContent)
            people.push_back(card->finish());
        card.reset();
    };
    for (const std::string& raw : unfoldedLines(text)) {
        auto line = parseLine(raw);
        if (!line)
            continue;
        if (line->name == "BEGIN" && upper(line->value) == "VCARD") {
            close();  // a card left open by a damaged file keeps what it had
            card.emplace();
        } else if (line->name == "END" && upper(line->value) == "VCARD") {
            close();
        } else if (card) {
            card->take(*line);
        }
    }
    // A text cut off before its last END still yields that card with what was read.
    close();
    return people;
}

}  // namespace device
