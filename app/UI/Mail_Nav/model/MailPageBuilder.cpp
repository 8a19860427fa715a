// One build in flight per builder, named by a generation number: the main-queue answer of an
// older generation, or of a builder that has ended, is dropped. Each build has its own stop
// flag, set when it is dropped; the work asks it while it cleans the body and hands nothing
// over once it is set, so a dropped build frees its text on the queue, not on the main thread.
#include "app/UI/Mail_Nav/model/MailPageBuilder.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <utility>

struct MailPageBuilder::State {
    std::uint64_t generation = 0;
    // Of the build in flight; empty when none is.
    Done done;
    std::shared_ptr<std::atomic<bool>> stop;
};

std::optional<mailbody::Page> MailPageBuilder::viewerPage(
    const std::string& bodyHtml, const mail::ShouldStop& shouldStop)
{
    std::optional<mailbody::Page> page = mailbody::buildPage(bodyHtml, shouldStop);
    if (page)
        page->html = mailbody::secondPass(page->html);
    return page;
}

MailPageBuilder::MailPageBuilder()
    : state_(std::make_shared<State>())
{
}

MailPageBuilder::~MailPageBuilder()
{
    cancel();
}

bool MailPageBuilder::isBuilding() const
{
    return static_cast<bool>(state_->done);
}

void MailPageBuilder::cancel()
{
    ++state_->generation;
    if (state_->stop)
        state_->stop->store(true, std::memory_order_relaxed);
    state_->stop.reset();
    state_->done = nullptr;
}

void MailPageBuilder::start(std::shared_ptr<const std::string> bodyHtml, Done done, Build build)
{
    assert(bodyHtml && done && build && "a page build needs a body, a build and a done");
    cancel();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    state_->stop = stop;
    state_->done = std::move(done);
    const std::uint64_t generation = state_->generation;
    std::weak_ptr<State> weak = state_;
    // High: the user waits for this page, with its header and the spinner shown.
    foundation::DispatchQueue::global(foundation::QueuePriority::High)
        ->async([weak, generation, stop, build = std::move(build),
                    body = std::move(bodyHtml)]() mutable {
            const mail::ShouldStop shouldStop
                = [&stop] { return stop->load(std::memory_order_relaxed); };
            std::optional<mailbody::Page> page = build(*body, shouldStop);
            body.reset();
            if (!page || shouldStop())
                return;
            foundation::DispatchQueue::main()->async(
                [weak, generation, page = std::move(*page)]() mutable {
                    auto state = weak.lock();
                    if (!state || state->generation != generation || !state->done)
                        return;
                    // Taken out first: `done` may start the next build.
                    Done done = std::exchange(state->done, nullptr);
                    state->stop.reset();
                    done(std::move(page));
                });
        });
}
