/*
 * Keeps a table of named screens and lets a wait for one of them end early. Entries are checked as
 * they go in, and lookups hand out pointers into the table, which hold until clear(). The quit
 * check lives outside the registry object in one function-local slot: setQuitAsked() fills it and
 * waitUntil() reads it, so a check has to be in place before a wait starts for that wait to heed
 * it.
 */
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <utility>

namespace {

// "list" is the option's own word, so no screen may take it.
bool isValidName(std::string_view name)
{
    // The empty test comes first because front() and back() need a character. "photo-2" passes;
    // "Photo" and "photo-" do not.
    if (name.empty() || name == "list" || name.front() == '-' || name.back() == '-')
        return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::function<bool()>& quitAsked()
{
    // Never deleted, so the function stays usable while other statics are destroyed at exit.
    static auto* asked = new std::function<bool()>();
    return *asked;
}

}  // namespace

bool ScreenRegistry::waitUntil(const std::function<bool()>& done, double realSeconds)
{
    const auto& asked = quitAsked();
    if (!asked)
        return foundation::RunLoop::main().runUntil(done, realSeconds);
    // Tells the two endings apart, since a quit also makes the predicate true. done() is asked
    // first, so a pass in which it holds counts as met without asking about a quit.
    bool quit = false;
    const bool met = foundation::RunLoop::main().runUntil(
        [&] { return done() || (quit = asked()); }, realSeconds);
    return met && !quit;
}

void ScreenRegistry::setQuitAsked(std::function<bool()> asked)
{
    quitAsked() = std::move(asked);
}

ScreenRegistry& ScreenRegistry::shared()
{
    static ScreenRegistry registry;
    return registry;
}

bool ScreenRegistry::add(ScreenEntry entry)
{
    if (!isValidName(entry.name) || !entry.open || find(entry.name))
        return false;
    // Each entry has its own allocation, so pointers from find() and entries() survive growth of
    // the vector.
    entries_.push_back(std::make_unique<ScreenEntry>(std::move(entry)));
    return true;
}

const ScreenEntry* ScreenRegistry::find(std::string_view name) const
{
    for (const auto& e : entries_) {
        if (e->name == name)
            return e.get();
    }
    return nullptr;
}

std::vector<const ScreenEntry*> ScreenRegistry::entries() const
{
    std::vector<const ScreenEntry*> all;
    for (const auto& e : entries_)
        all.push_back(e.get());
    std::sort(all.begin(), all.end(),
        [](const ScreenEntry* a, const ScreenEntry* b) { return a->name < b->name; });
    return all;
}
