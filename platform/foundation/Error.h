// The error every fallible call of every layer returns: a domain, a code, a message for logs
// and a retry hint that tells the caller whether trying again can help. Result<T> carries a
// value or an Error; Result<void> (alias Status) carries success or an Error.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace foundation {

// What a failure means for the next attempt.
enum class RetryHint {
    Now,  // transient: try again at once (interrupted call, peer reset the stream)
    Later,  // back off first (server busy, disk full, network down)
    Never,  // retrying cannot help (bad input, refused credentials, missing file)
};

// Domains used by the foundation itself; other layers define their own.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";  // code is an errno
inline constexpr const char* kFoundationErrorDomain = "Foundation";  // code is FoundationError

enum class FoundationError : int {
    Unknown = 1,
    InvalidArgument,  // a bad path, key or value handed in by the caller or from outside
    Corrupt,  // a file that exists but cannot be decoded
    NotFound,
    Unsupported,
};

struct Error {
    std::string domain;
    int code = 0;
    std::string message;
    RetryHint retry = RetryHint::Never;

    // An errno failure of `what` ("open /x/y"); EINTR/EAGAIN hint Now, ENOSPC/EIO/EBUSY Later.
    [[nodiscard]] static Error posix(int errnoValue, std::string what);
    [[nodiscard]] static Error foundation(
        FoundationError code, std::string message, RetryHint retry = RetryHint::Never);

    [[nodiscard]] bool is(const std::string& inDomain, int inCode) const
    {
        return domain == inDomain && code == inCode;
    }
    // "domain(code): message" for logs.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// A value or an Error. Converts implicitly from either, so a function can `return value;` or
// `return Error::posix(...)`. Reading the value of a failed result (or the error of a good one)
// is a programmer's error.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error))
    {
    }

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] T& value() &
    {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(state_);
    }
    [[nodiscard]] const T& value() const&
    {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(state_);
    }
    [[nodiscard]] T&& value() &&
    {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(std::move(state_));
    }
    [[nodiscard]] T valueOr(T fallback) const&
    {
        return ok() ? std::get<0>(state_) : std::move(fallback);
    }
    [[nodiscard]] const Error& error() const
    {
        assert(!ok() && "error() of a good Result");
        return std::get<1>(state_);
    }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : error_(std::move(error))
        , ok_(false)
    {
    }

    [[nodiscard]] bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    [[nodiscard]] const Error& error() const
    {
        assert(!ok_ && "error() of a good Result");
        return error_;
    }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace foundation
