// Builds the viewer's body page off the main thread. The page costs time and memory linear in
// the body (the sanitiser's parse, the template, the viewport pass: about a second for a 12 MB
// log), so it is made on a global queue and only the finished text comes back to the main
// queue. A builder hands over only its latest page and only while it lives: a new start(),
// cancel() or the builder's end drop the build in flight and tell its work to stop, which it
// does at its next question (the cleaning asks at least every kilobyte of the body); so an
// ended screen holds a queue's thread only that long, at the app's end too.
//
// Main thread only: start(), cancel(), the end and every `done`. The work on the queue sees
// the body's text and a stop flag, never the caller's objects.
#pragma once

#include "app/UI/Mail_Nav/model/MailBodyPage.h"

#include "platform/mail/HtmlSanitizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MailPageBuilder {
public:
    // Makes the page of `bodyHtml`, asking `shouldStop` as it goes; nullopt when it stopped.
    // Runs on a queue of the pool.
    using Build = std::function<std::optional<mailbody::Page>(
        const std::string& bodyHtml, const mail::ShouldStop& shouldStop)>;
    using Done = std::function<void(mailbody::Page page)>;

    // The page the viewer loads: buildPage() with secondPass() applied, so one load carries
    // the viewport and the quote rule.
    [[nodiscard]] static std::optional<mailbody::Page> viewerPage(
        const std::string& bodyHtml, const mail::ShouldStop& shouldStop);

    MailPageBuilder();
    // Drops the build in flight (cancel()).
    ~MailPageBuilder();
    MailPageBuilder(const MailPageBuilder&) = delete;
    MailPageBuilder& operator=(const MailPageBuilder&) = delete;

    // Makes the page of `bodyHtml` with `build` on a global queue; `done` runs once, on the
    // main queue, with the page, unless start() or cancel() is called again or this builder
    // ends first. The build before, if any, is dropped.
    void start(std::shared_ptr<const std::string> bodyHtml, Done done, Build build = viewerPage);
    // Drops the build in flight, if any: its `done` never runs and its work stops.
    void cancel();
    // True from start() until its `done` has run or the build was dropped.
    [[nodiscard]] bool isBuilding() const;

private:
    struct State;

    // The queue's work and its answer hold this weakly: once the builder is gone they find
    // nothing to hand the page to.
    std::shared_ptr<State> state_;
};
