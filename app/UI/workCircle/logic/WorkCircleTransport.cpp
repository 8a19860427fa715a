/*
 * Carries work-circle requests either to the app's HTTP client or to fixture answers chosen by the
 * request's name. In the fixture, send() records the request, then parks it while holding is on or
 * passes it to answer(), which picks a queued, standing or 404 answer and posts the completion to
 * the main queue. releaseHeld() feeds parked requests through the same answer(), so their answer
 * is chosen at release, not on arrival.
 */
#include "app/UI/workCircle/logic/WorkCircleTransport.h"

#include "app/api/JTPlatformAPI.h"

#include "platform/foundation/DispatchQueue.h"

void HttpWorkCircleTransport::send(foundation::HttpRequest request, Completion done)
{
    JTPlatformAPI::httpClient().send(std::move(request), std::move(done));
}

std::string WorkCircleFixtureTransport::nameOf(const std::string& url)
{
    // The query goes first, so that a '/' inside it is not taken for the last separator.
    std::string path = url.substr(0, url.find('?'));
    // Without a '/', npos + 1 wraps to 0 and the whole path is the name; "h/a/b.json?x=1/2" gives
    // "b.json".
    return path.substr(path.rfind('/') + 1);
}

void WorkCircleFixtureTransport::setStandingAnswer(const std::string& name, Answer answer)
{
    standing_[name] = std::move(answer);
}

void WorkCircleFixtureTransport::queueAnswer(const std::string& name, Answer answer)
{
    queued_[name].push_back(std::move(answer));
}

std::vector<foundation::HttpRequest> WorkCircleFixtureTransport::requestsNamed(
    const std::string& name) const
{
    std::vector<foundation::HttpRequest> out;
    for (const auto& request : requests_) {
        if (nameOf(request.url) == name)
            out.push_back(request);
    }
    return out;
}

void WorkCircleFixtureTransport::send(foundation::HttpRequest request, Completion done)
{
    requests_.push_back(request);
    if (holding_) {
        held_.emplace_back(std::move(request), std::move(done));
        return;
    }
    answer(request, std::move(done));
}

void WorkCircleFixtureTransport::releaseHeld(int count)
{
    // A negative count is neither 0 nor decremented, so the loop runs until the queue is empty; 2
    // with three held leaves one.
    while (!held_.empty() && count != 0) {
        auto [request, done] = std::move(held_.front());
        held_.pop_front();
        answer(request, std::move(done));
        if (count > 0)
            --count;
    }
}

void WorkCircleFixtureTransport::answer(const foundation::HttpRequest& request, Completion done)
{
    std::string name = nameOf(request.url);
    Answer answer { 404, "", std::nullopt };
    // A used-up queue stays in the map, hence the empty check before the standing answer gets its
    // turn.
    if (auto queued = queued_.find(name); queued != queued_.end() && !queued->second.empty()) {
        answer = std::move(queued->second.front());
        queued->second.pop_front();
    } else if (auto standing = standing_.find(name); standing != standing_.end()) {
        answer = standing->second;
    }
    foundation::HttpResult result;
    if (answer.error) {
        result.error
            = foundation::Error { foundation::kURLErrorDomain, static_cast<int>(*answer.error),
                  "fixture transport error", foundation::RetryHint::Later };
    } else {
        foundation::HttpResponse response;
        response.status = answer.status;
        response.body = std::move(answer.body);
        response.url = request.url;
        response.headers.emplace_back("Content-Type", "application/json");
        result.response = std::move(response);
    }
    // Like the HTTP client: never inside the send call.
    foundation::DispatchQueue::main()->async(
        [done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
}
