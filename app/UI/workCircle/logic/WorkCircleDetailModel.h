// The moment detail's two lists, headless: its comments (with each row's height, measured once
// when the comment arrives) and its likers, each paged with its own cursors, and what the
// screen sends about the moment (a comment or reply, deleting a comment or the moment). Each
// list answer is merged by the cursors and the list of the request that asked (carried in its
// outcome), so a reload answered after a pull cannot be read with the pull's ids; repeats are
// dropped by id over the whole list. Every request ends by reporting requestEnded, also one
// that could not be sent, so a loading box or indicator always goes. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class WorkCircleDetailModel : public std::enable_shared_from_this<WorkCircleDetailModel> {
public:
    enum class List { Comments, Likers };

    // What the user wrote and whom it answers (null: the moment itself).
    struct Draft {
        std::string text;
        std::shared_ptr<EcircleMomentDelivery> replyTo;
    };

    // What the screen hears; every member may be empty. All run on the main queue, never inside
    // the call that sent.
    struct Listener {
        // The rows of `list` changed: reload it.
        std::function<void(List)> listChanged;
        // The counts of the last comments answer, as the server wrote them.
        std::function<void(const std::string& comments, const std::string& likes)> countsChanged;
        // A request of `type` ended (answered, failed or not sent).
        std::function<void(int type)> requestEnded;
        // Types 6, 8, 11 and 12 are not sent without a network.
        std::function<void()> noNetwork;
        // The moment is gone (1006, told once in the model's life); `reason` is the server's.
        std::function<void(const std::string& reason)> momentDeleted;
        // An answered comment is gone (1007); the comments are being loaded again.
        std::function<void(const std::string& reason)> commentDeleted;
        // A comment or reply was taken; the comments are being loaded again.
        std::function<void()> commentSent;
        // A comment or reply was not taken: what the user wrote, to put back in the bar (after
        // a 1007 it answers the moment, since the answered comment is gone).
        std::function<void(const Draft& draft)> commentFailed;
        // The own moment was deleted on the server.
        std::function<void()> momentRemoved;
    };

    // The height of a comment's row; called once per comment, when it is merged.
    using Measure = std::function<double(const EcircleMomentDelivery&)>;

    static constexpr int kRows = 10;

    [[nodiscard]] static std::shared_ptr<WorkCircleDetailModel> create(
        std::shared_ptr<EcircleMoment> moment, Measure measure);
    WorkCircleDetailModel(const WorkCircleDetailModel&) = delete;
    WorkCircleDetailModel& operator=(const WorkCircleDetailModel&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Paging ----
    // Both lists from their start: the likers, then the comments.
    void loadBoth();
    // `list` from its start ("0", "0", page 1), replacing its rows when answered.
    void reload(List list);
    // Newer rows (the first row's id as since_id, page 1). False when nothing was sent (an
    // empty list: requestEnded still comes, on the next turn of the main queue).
    bool pullToRefresh(List list);
    // Older rows (the last row's id as max_id, page -1). False, likewise, for an empty list.
    bool loadMore(List list);

    // Writing and deleting ----
    // Sends `text` trimmed of blanks and line ends, answering `replyTo` (null: the moment).
    // False when nothing was sent: a blank text (nothing is reported) or no network (noNetwork
    // and commentFailed with the draft).
    bool sendComment(const std::string& text, std::shared_ptr<EcircleMomentDelivery> replyTo);
    // Deletes a comment (the server refuses another person's); success reloads the comments.
    bool deleteComment(const std::string& commentId);
    // Deletes the moment (the server refuses another person's).
    bool deleteMoment();

    // State ----
    [[nodiscard]] const std::shared_ptr<EcircleMoment>& moment() const { return moment_; }
    [[nodiscard]] const EcircleDeliveryList& comments() const { return comments_; }
    // Row heights, one per entry of comments().
    [[nodiscard]] const std::vector<double>& commentHeights() const { return heights_; }
    [[nodiscard]] const EcircleDeliveryList& likers() const { return likers_; }
    [[nodiscard]] const EcircleDeliveryList& rows(List list) const
    {
        return list == List::Comments ? comments_ : likers_;
    }
    [[nodiscard]] const std::string& commentNum() const { return commentNum_; }
    [[nodiscard]] const std::string& likeNum() const { return likeNum_; }
    [[nodiscard]] bool isMomentDeleted() const { return momentDeleted_; }
    // Requests sent and not yet answered.
    [[nodiscard]] int pendingRequests() const { return pending_; }

    // The text a trimmed draft sends ("" for blanks only).
    [[nodiscard]] static std::string trimmed(const std::string& text);

private:
    WorkCircleDetailModel(std::shared_ptr<EcircleMoment> moment, Measure measure);

    void sendList(List list, const workcircle::Cursor& cursor);
    void listAnswered(const workcircle::Outcome& outcome);
    // A request the client dropped for want of a network ends without a report of its own.
    void endWhenNotSent(const FindingInterface::Sent& sent, int type);
    void merge(List list, const workcircle::Cursor& cursor, const EcircleDeliveryList& answer);
    void commentAnswered(const Draft& draft, const workcircle::Outcome& outcome);
    void deleteAnswered(const workcircle::Outcome& outcome);
    // 1006 and 1007 in any failure; true when the message was one of them.
    bool handleGone(const std::string& message);
    void ended(int type);
    void endLater(int type);
    [[nodiscard]] static const std::string& idOf(List list, const EcircleMomentDelivery& entry);

    std::shared_ptr<EcircleMoment> moment_;
    Measure measure_;
    Listener listener_;
    EcircleDeliveryList comments_;
    std::vector<double> heights_;
    EcircleDeliveryList likers_;
    // The ids in comments_ and likers_, kept with them, so a page's repeats are found without
    // going over the rows already shown.
    std::unordered_set<std::string> commentIds_;
    std::unordered_set<std::string> likerIds_;
    std::string commentNum_ = "0";
    std::string likeNum_ = "0";
    bool momentDeleted_ = false;
    int pending_ = 0;
};
