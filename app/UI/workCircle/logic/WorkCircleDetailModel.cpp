// The detail's lists. A merge runs once per answer on the main queue and costs what the answer
// holds (the ids shown are kept in a set beside the rows); only new comments are measured.
#include "app/UI/workCircle/logic/WorkCircleDetailModel.h"

#include "app/storage/NetworkState.h"

#include "platform/foundation/DispatchQueue.h"

#include <cassert>
#include <unordered_set>
#include <utility>

using workcircle::Cursor;
using workcircle::Outcome;

// Keeps the comments and likers of one moment in step with the server, and sends comments and
// deletions for it. A public call goes out through FindingInterface with a callback that holds the
// model weakly, so an answer reaches it only while some shared_ptr still owns it. The answer
// handlers lower pending_, update the lists or tell the listener, and finish with ended(). A
// comment that was taken or deleted is not edited into the rows here: the whole comments list is
// asked for again and merge() replaces the old one.
std::shared_ptr<WorkCircleDetailModel> WorkCircleDetailModel::create(
    std::shared_ptr<EcircleMoment> moment, Measure measure)
{
    return std::shared_ptr<WorkCircleDetailModel>(
        new WorkCircleDetailModel(std::move(moment), std::move(measure)));
}

WorkCircleDetailModel::WorkCircleDetailModel(std::shared_ptr<EcircleMoment> moment, Measure measure)
    : moment_(std::move(moment))
    , measure_(std::move(measure))
{
    // The sends read moment_ without a null check, so it has to be there from the start.
    assert(moment_ && "a detail shows one moment");
}

// Moves start and end inwards, one blank per pass, until a pass moves nothing. A space, a
// full-width space, "hi" and a line feed make 7 bytes: start goes 0, 1, 4, end goes 7, 6, and
// substr(4, 2) gives "hi".
std::string WorkCircleDetailModel::trimmed(const std::string& text)
{
    // ASCII blanks and line ends, and the full-width space the Chinese keyboard types.
    static const std::string kWide = "\xE3\x80\x80";
    // The range from tab to carriage return takes in line feed, vertical tab and form feed. Bytes
    // of multi-byte UTF-8 characters fall outside it whether char is signed or not, so no
    // character is cut apart.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t start = 0, end = text.size();
    for (bool moved = true; moved && start < end;) {
        moved = false;
        if (blank(text[start])) {
            ++start;
            moved = true;
        } else if (text.compare(start, kWide.size(), kWide) == 0) {
            start += kWide.size();
            moved = true;
        }
    }
    // The same from the back. The length test must come before the compare: end and start are
    // unsigned, so end minus 3 would wrap round on a shorter rest.
    for (bool moved = true; moved && end > start;) {
        moved = false;
        if (blank(text[end - 1])) {
            --end;
            moved = true;
        } else if (end - start >= kWide.size()
            && text.compare(end - kWide.size(), kWide.size(), kWide) == 0) {
            end -= kWide.size();
            moved = true;
        }
    }
    return text.substr(start, end - start);
}

// The same id serves as paging cursor and as key for dropping repeats, so both must go through
// here. The reference lives only as long as the entry.
const std::string& WorkCircleDetailModel::idOf(List list, const EcircleMomentDelivery& entry)
{
    return list == List::Comments ? entry.comment_id : entry.like_id;
}

// Paging ----------------------------------------------------------------------------------

void WorkCircleDetailModel::loadBoth()
{
    reload(List::Likers);
    reload(List::Comments);
}

void WorkCircleDetailModel::reload(List list)
{
    // The default cursor is what merge() later recognises as a full load; until that answer comes
    // the old rows stay shown.
    sendList(list, Cursor {});
}

bool WorkCircleDetailModel::pullToRefresh(List list)
{
    const auto& shown = rows(list);
    // Without a row there is no id to page from. When there is one, front() is not null, because
    // merge() skips null entries.
    if (shown.empty()) {
        endLater(list == List::Comments ? workcircle::kComments : workcircle::kLikers);
        return false;
    }
    sendList(list, Cursor { idOf(list, *shown.front()), "0", 1 });
    return true;
}

bool WorkCircleDetailModel::loadMore(List list)
{
    const auto& shown = rows(list);
    if (shown.empty()) {
        endLater(list == List::Comments ? workcircle::kComments : workcircle::kLikers);
        return false;
    }
    sendList(list, Cursor { "0", idOf(list, *shown.back()), -1 });
    return true;
}

// The cursor is not captured in the callback: it travels with the request and is read back from
// the outcome when the answer is merged.
void WorkCircleDetailModel::sendList(List list, const Cursor& cursor)
{
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    auto done = [weak](const Outcome& outcome) {
        if (auto self = weak.lock())
            self->listAnswered(outcome);
    };
    if (list == List::Likers) {
        // The likers rely on the client's own network check (its toast).
        ++pending_;
        endWhenNotSent(
            FindingInterface::likers(moment_->moment_id, cursor, {}, done), workcircle::kLikers);
        return;
    }
    if (!NSUtil::networkExist()) {
        if (listener_.noNetwork)
            listener_.noNetwork();
        endLater(workcircle::kComments);
        return;
    }
    // Raised only after the network check, because the endLater() path above does not lower it.
    ++pending_;
    endWhenNotSent(
        FindingInterface::comments(moment_->moment_id, cursor, {}, done), workcircle::kComments);
}

// Expects the caller to have raised pending_ already; the hook takes that one back. It is attached
// after the send has returned its handle, so it relies on the client reporting an unsent request
// later than that.
void WorkCircleDetailModel::endWhenNotSent(const FindingInterface::Sent& sent, int type)
{
    // The client's toast has said there is no network: the request just ends.
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    sent->notSent = [weak, type] {
        if (auto self = weak.lock()) {
            --self->pending_;
            self->ended(type);
        }
    };
}

void WorkCircleDetailModel::listAnswered(const Outcome& outcome)
{
    // Lowered before the listener is called, so a screen that reads pendingRequests() there no
    // longer counts this request.
    --pending_;
    const List list = outcome.request.type == workcircle::kComments ? List::Comments : List::Likers;
    if (outcome.ok) {
        if (list == List::Comments) {
            // Only a comments answer updates the two counts; a missing number is shown as "0".
            commentNum_ = outcome.result.commentNum.empty() ? "0" : outcome.result.commentNum;
            likeNum_ = outcome.result.likeNum.empty() ? "0" : outcome.result.likeNum;
            if (listener_.countsChanged)
                listener_.countsChanged(commentNum_, likeNum_);
        }
        merge(list, outcome.request.cursor(), outcome.result.deliveries);
    } else {
        handleGone(outcome.message);
    }
    // Comes last, so the rows and counts are already up to date when the screen hears the end.
    // After a failure the old rows remain.
    ended(outcome.request.type);
}

void WorkCircleDetailModel::merge(
    List list, const Cursor& cursor, const EcircleDeliveryList& answer)
{
    const bool comments = list == List::Comments;
    EcircleDeliveryList& shown = comments ? comments_ : likers_;
    std::unordered_set<std::string>& ids = comments ? commentIds_ : likerIds_;
    // Without a measure function a comment gets height 0.0 and still has its entry in heights_.
    auto height = [this, comments](const EcircleMomentDelivery& entry) {
        return comments && measure_ ? measure_(entry) : 0.0;
    };
    if (cursor.isFullLoad()) {
        // A reload replaces the list: a deleted last comment must leave it empty.
        shown.clear();
        ids.clear();
        if (comments)
            heights_.clear();
    } else if (answer.empty()) {
        return;  // an empty page changes nothing
    }
    // New rows are gathered aside first, so that a newer page goes on top in one insertion and
    // keeps the server's order.
    EcircleDeliveryList added;
    std::vector<double> addedHeights;
    added.reserve(answer.size());
    if (comments)
        addedHeights.reserve(answer.size());
    for (const auto& entry : answer) {
        // The insertion doubles as the test for a repeat, also within one answer. With 5, 4 shown,
        // a newer page 7, 6, 5 adds 7 and 6, and the list becomes 7, 6, 5, 4.
        if (!entry || !ids.insert(idOf(list, *entry)).second)
            continue;
        added.push_back(entry);
        if (comments)
            addedHeights.push_back(height(*entry));
    }
    // A page of repeats changes nothing and is not announced. A full load goes on even when empty,
    // since the old rows were cleared and the screen must hear of it.
    if (added.empty() && !cursor.isFullLoad())
        return;
    // A full load has just emptied the list, so its rows are simply appended.
    const bool onTop = cursor.isNewer() && !cursor.isFullLoad();
    shown.insert(onTop ? shown.begin() : shown.end(), added.begin(), added.end());
    // The heights go in at the same end as the rows, which keeps heights_[i] the height of
    // comments_[i].
    if (comments)
        heights_.insert(
            onTop ? heights_.begin() : heights_.end(), addedHeights.begin(), addedHeights.end());
    if (listener_.listChanged)
        listener_.listChanged(list);
}

// Writing and deleting --------------------------------------------------------------------

bool WorkCircleDetailModel::sendComment(
    const std::string& text, std::shared_ptr<EcircleMomentDelivery> replyTo)
{
    // The draft holds the trimmed text, so that is also what the bar gets back after a failure.
    Draft draft { trimmed(text), std::move(replyTo) };
    if (draft.text.empty())
        return false;
    if (!NSUtil::networkExist()) {
        if (listener_.noNetwork)
            listener_.noNetwork();
        // Posted to the main queue so that the caller has its false before commentFailed and the
        // end arrive. pending_ was not raised on this path and is left alone.
        std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
        foundation::DispatchQueue::main()->async([weak, draft] {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->listener_.commentFailed)
                self->listener_.commentFailed(draft);
            self->ended(workcircle::kCreateComment);
        });
        return false;
    }
    // A reply names the answered comment and its writer; the moment's owner stays the owner.
    const std::string fatherId = draft.replyTo ? draft.replyTo->comment_id : moment_->moment_id;
    // A reply to comment "c5" by "u2" sends "c5" and "u2" here; a plain comment on moment "m1" by
    // "u1" sends "m1" and "u1".
    const std::string fatherOwner = draft.replyTo ? draft.replyTo->owner_id : moment_->owner_id;
    ++pending_;
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    auto sent = FindingInterface::createComment(
        draft.text, *moment_, fatherId, fatherOwner, {}, [weak, draft](const Outcome& outcome) {
            if (auto self = weak.lock())
                self->commentAnswered(draft, outcome);
        });
    // The toast has said there is no network; the text goes back into the bar.
    sent->notSent = [weak, draft] {
        auto self = weak.lock();
        if (!self)
            return;
        // Takes back the count raised before sending, as commentAnswered() does for a request that
        // was answered.
        --self->pending_;
        if (self->listener_.commentFailed)
            self->listener_.commentFailed(draft);
        self->ended(workcircle::kCreateComment);
    };
    return true;
}

void WorkCircleDetailModel::commentAnswered(const Draft& draft, const Outcome& outcome)
{
    --pending_;
    if (outcome.ok) {
        if (listener_.commentSent)
            listener_.commentSent();
        // The reload is a request of its own. The end of the create request is reported below
        // while that one is still under way, so it does not mean the new comment is in the list
        // yet.
        reload(List::Comments);
    } else {
        Draft back = draft;
        // Works on a copy because the draft is const here; only the answered comment is dropped,
        // the text is kept.
        if (workcircle::failureCode(outcome.message) == workcircle::kCommentDeleted)
            back.replyTo.reset();
        if (listener_.commentFailed)
            listener_.commentFailed(back);
        // Called after commentFailed, so the text is back with the screen before it hears that the
        // comment or the moment is gone.
        handleGone(outcome.message);
    }
    ended(workcircle::kCreateComment);
}

// The row is not removed here. It stays until the server agrees and the reloaded comments replace
// the list.
bool WorkCircleDetailModel::deleteComment(const std::string& commentId)
{
    if (!NSUtil::networkExist()) {
        if (listener_.noNetwork)
            listener_.noNetwork();
        endLater(workcircle::kDeleteComment);
        return false;
    }
    ++pending_;
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    endWhenNotSent(FindingInterface::deleteComment(commentId, moment_->moment_id, {},
                       [weak](const Outcome& o) {
                           if (auto self = weak.lock())
                               self->deleteAnswered(o);
                       }),
        workcircle::kDeleteComment);
    return true;
}

bool WorkCircleDetailModel::deleteMoment()
{
    if (!NSUtil::networkExist()) {
        if (listener_.noNetwork)
            listener_.noNetwork();
        endLater(workcircle::kDeleteMoment);
        return false;
    }
    ++pending_;
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    endWhenNotSent(FindingInterface::deleteMoment(moment_->moment_id, {},
                       [weak](const Outcome& o) {
                           if (auto self = weak.lock())
                               self->deleteAnswered(o);
                       }),
        workcircle::kDeleteMoment);
    return true;
}

// Serves both kinds of deletion and tells them apart by the request's type. If the comment was
// already gone, handleGone() reloads the comments, so the failed path refreshes the list as well.
void WorkCircleDetailModel::deleteAnswered(const Outcome& outcome)
{
    --pending_;
    const int type = outcome.request.type;
    if (outcome.ok) {
        if (type == workcircle::kDeleteComment)
            reload(List::Comments);
        else if (listener_.momentRemoved)
            listener_.momentRemoved();
    } else {
        handleGone(outcome.message);
    }
    ended(type);
}

bool WorkCircleDetailModel::handleGone(const std::string& message)
{
    const int code = workcircle::failureCode(message);
    const std::size_t hash = message.find('#');
    // The reason is what follows the first '#': "1006#gone" gives "gone". A message without '#' is
    // passed on whole.
    const std::string reason = hash == std::string::npos ? message : message.substr(hash + 1);
    if (code == workcircle::kMomentDeleted) {
        // The set-up's two requests may both hear it: the screen leaves once.
        if (!momentDeleted_) {
            // Set before the listener is called, so a second failure of this kind stays quiet even
            // if the listener sets off more work.
            momentDeleted_ = true;
            if (listener_.momentDeleted)
                listener_.momentDeleted(reason);
        }
        return true;
    }
    if (code == workcircle::kCommentDeleted) {
        if (listener_.commentDeleted)
            listener_.commentDeleted(reason);
        reload(List::Comments);
        return true;
    }
    return false;
}

void WorkCircleDetailModel::ended(int type)
{
    if (listener_.requestEnded)
        listener_.requestEnded(type);
}

// For requests that were turned away before pending_ was raised. The caller gets its return value
// first and the end on a later turn of the main queue, in the order a real answer would give.
void WorkCircleDetailModel::endLater(int type)
{
    std::weak_ptr<WorkCircleDetailModel> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, type] {
        if (auto self = weak.lock())
            self->ended(type);
    });
}
