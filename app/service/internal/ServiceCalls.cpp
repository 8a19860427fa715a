/*
 * Carries a request from a service operation to the endpoint layer and brings its answer back in
 * the form the operation wants. The sending variants all go through send() and differ only in what
 * they make of the answer: nothing, raw bytes or a parsed value. Empty blocks are tolerated on
 * both paths, so operations can pass on what their callers gave them. The remaining helpers check
 * single values and save defaults.
 */
#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

#include <charconv>
#include <utility>

namespace jtservice {

foundation::Value parseAnswer(const JTEndpointAnswer& answer)
{
    // An object that is already parsed wins; the bytes are looked at only without one.
    if (!answer.object.isAbsent())
        return answer.object;
    if (!answer.bytes || answer.bytes->empty())
        return {};
    return foundation::Json::parse(*answer.bytes);
}

JTEndpointArgs args(std::map<std::string, std::string> path, foundation::Dictionary parameters)
{
    JTEndpointArgs out;
    out.path = std::move(path);
    out.parameters = std::move(parameters);
    return out;
}

void send(const char* endpoint, JTEndpointArgs arguments, JTEndpointSuccess success,
    JTFailureBlock failure)
{
    // The wrapper lets callers pass an empty failure block, which would throw if it were called.
    JTPlatformEndpoints::call(endpoint, std::move(arguments), std::move(success),
        [failure = std::move(failure)](const JTError& error) {
            if (failure)
                failure(error);
        });
}

void sendDroppingAnswer(const char* endpoint, JTEndpointArgs arguments,
    std::function<void()> success, JTFailureBlock failure)
{
    send(
        endpoint, std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer&) {
            if (success)
                success();
        },
        std::move(failure));
}

void sendForBytes(const char* endpoint, JTEndpointArgs arguments,
    std::function<void(const std::string& bytes)> success, JTFailureBlock failure)
{
    send(
        endpoint, std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            if (success)
                success(answer.bytes.value_or(""));
        },
        std::move(failure));
}

void sendForValue(const char* endpoint, JTEndpointArgs arguments,
    std::function<void(const foundation::Value& value)> success, JTFailureBlock failure)
{
    send(
        endpoint, std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            if (success)
                success(parseAnswer(answer));
        },
        std::move(failure));
}

std::optional<std::string> optionalText(const foundation::Value& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.string();
}

std::optional<std::int64_t> parseId(std::string_view text)
{
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the "a" and is refused, as are "", "0", "-5"
    // and numbers too large for 64 bits.
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

void storeDefault(std::string_view key, foundation::Value value)
{
    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(std::move(value), key);
    defaults->synchronizeInBackground();
}

}  // namespace jtservice
