// How work-circle requests reach a server: over foundation::HttpClient in the app, or answered
// from fixtures by the test transport (screen tests and the stand-in screens of --open). Each
// request completes once, on the main queue.
#pragma once

#include "platform/foundation/HttpClient.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class WorkCircleTransport {
public:
    using Completion = std::function<void(foundation::HttpResult)>;
    virtual ~WorkCircleTransport() = default;
    // Sends `request`; `done` runs once on the main queue.
    virtual void send(foundation::HttpRequest request, Completion done) = 0;
};

// The app's transport: the request layer's HTTP client.
class HttpWorkCircleTransport final : public WorkCircleTransport {
public:
    void send(foundation::HttpRequest request, Completion done) override;
};

// Answers from fixtures, by the request's name: the last path segment ("get_public_timeline.json",
// "batchUpload"). Answers queued for a name are used in order; after them the name's standing
// answer, else 404. Every request is kept for the test to read. Main thread only.
class WorkCircleFixtureTransport final : public WorkCircleTransport {
public:
    struct Answer {
        long status = 200;
        std::string body;
        // When set, no answer: the request fails with this transport error.
        std::optional<foundation::URLError> error;
    };

    // The answer of every later request of `name` once the queued ones are used.
    void setStandingAnswer(const std::string& name, Answer answer);
    // The answer of the next request of `name` (in order of queueing).
    void queueAnswer(const std::string& name, Answer answer);
    // While holding, requests wait until releaseHeld() (in order of arrival).
    void setHolding(bool holding) { holding_ = holding; }
    // Answers the first `count` held requests (all when negative).
    void releaseHeld(int count = -1);
    [[nodiscard]] std::size_t heldCount() const { return held_.size(); }

    [[nodiscard]] const std::vector<foundation::HttpRequest>& requests() const { return requests_; }
    // The requests of one name, in order.
    [[nodiscard]] std::vector<foundation::HttpRequest> requestsNamed(const std::string& name) const;
    void clearRequests() { requests_.clear(); }

    // The name a request is answered by.
    [[nodiscard]] static std::string nameOf(const std::string& url);

    void send(foundation::HttpRequest request, Completion done) override;

private:
    void answer(const foundation::HttpRequest& request, Completion done);

    std::map<std::string, Answer> standing_;
    std::map<std::string, std::deque<Answer>> queued_;
    std::vector<foundation::HttpRequest> requests_;
    std::deque<std::pair<foundation::HttpRequest, Completion>> held_;
    bool holding_ = false;
};
