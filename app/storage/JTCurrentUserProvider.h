// Who is signed in, for the storage helpers that need the current user and corp. The storage
// layer never calls up into the account code: the app installs a provider at start-up (and
// tests install their own). Thread-safe.
#pragma once

#include <memory>
#include <string>

class JTCurrentUserProvider {
public:
    virtual ~JTCurrentUserProvider() = default;
    // The signed-in user's id; empty when nobody is signed in.
    [[nodiscard]] virtual std::string userID() const = 0;
    // The current corp's id; empty when no corp is entered.
    [[nodiscard]] virtual std::string corpID() const = 0;

    // The installed provider, or nullptr before install(). install(nullptr) removes it.
    static void install(std::shared_ptr<JTCurrentUserProvider> provider);
    [[nodiscard]] static std::shared_ptr<JTCurrentUserProvider> current();
};
