// One request to the work-circle server: the sender makes a FindingInterface, sets itself as
// the delegate (or a completion), and sends one request of a numbered type; the outcome
// arrives once, on the main queue, as parsed records or as a failure text for the user. A
// token refused with 1001 or 1002 is fetched again through the account server once per
// request, then the same request goes out again. Without a network nothing is sent: the toast
// "当前网络异常" tells the user, and the delegate and the completion hear nothing; `notSent`
// runs instead. Each type sets its own time-out. Nothing arrives inside the call that sent.
// The pending request keeps the object alive; a sender that is gone hears nothing. Main thread
// only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace workcircle {

// The request types.
inline constexpr int kTimeline = 1;  // get_public_timeline.json
inline constexpr int kCreateMoment = 2;  // create_moment.json
inline constexpr int kUnreadNum = 3;  // get_unread_num.json
inline constexpr int kUploadImages = 4;  // the batch picture upload
inline constexpr int kComments = 6;  // get_comment.json
inline constexpr int kLikers = 7;  // get_like.json
inline constexpr int kCreateComment = 8;  // create_comment.json
inline constexpr int kNotify = 9;  // get_notify.json
inline constexpr int kLike = 10;  // like.json
inline constexpr int kDeleteMoment = 11;  // delete_moment.json
inline constexpr int kDeleteComment = 12;  // delete_comment.json
inline constexpr int kUserTimeline = 13;  // get_user_timeline.json

// The answer codes a failure text may start with ("1006#该动态已被发布者删除").
inline constexpr int kMomentDeleted = 1006;
inline constexpr int kCommentDeleted = 1007;

inline constexpr const char* kNoNetworkText = "当前网络异常";
inline constexpr const char* kTimedOutText = "对不起，请求超时,请稍后重试";
inline constexpr const char* kAuthFailedText = "请求认证失败";
inline constexpr const char* kUploadFailedText = "图片上传失败";
inline constexpr const char* kUploadTimedOutText = "网络太烂啦😭，请重新发送";

// The path name of a type ("get_public_timeline.json"); empty for 4 and unknown types.
[[nodiscard]] std::string pathName(int requestType);
// The failure text of a type when nothing more precise is known.
[[nodiscard]] std::string presetFailureText(int requestType);
// The code in front of "#" of a failure text (1006, 1007), or 0.
[[nodiscard]] int failureCode(const std::string& message);

// Paging cursors of a list request, as texts: a full load is "0", "0", page 1; newer is the
// first row's id with page 1; older the last row's id as max_id with page -1.
struct Cursor {
    std::string since_id = "0";
    std::string max_id = "0";
    int page = 1;

    [[nodiscard]] bool isFullLoad() const { return since_id == "0" && max_id == "0"; }
    // Whether the answer goes to the top (full load or newer) rather than the bottom.
    [[nodiscard]] bool isNewer() const { return max_id == "0"; }
};

// Unread numbers (type 3).
struct Unread {
    std::int64_t comments = 0;
    std::int64_t likes = 0;
};

// One picture for the batch upload: its JPEG bytes and its size in pixels.
struct JpegPicture {
    std::string jpeg;
    int width = 0;
    int height = 0;
};

// One uploaded picture, as create_moment's "img" takes it.
struct UploadedPicture {
    std::string small_link;
    std::string real_link;
    std::string imagesize;  // "imageSize%f" of height / width
};

// The "img" text of a moment: a JSON list of the pictures ("[]" for none).
[[nodiscard]] std::string imgText(const std::vector<UploadedPicture>& pictures);
// "imageSize" and height / width with six decimals.
[[nodiscard]] std::string imageSizeText(int width, int height);

// What one request asked: its type, method and parameters as sent.
struct Request {
    int type = 0;
    std::string method;
    foundation::Dictionary parameters;

    // The paging cursors of a list request (since_id, max_id, page).
    [[nodiscard]] Cursor cursor() const;
};

// The result of a successful request; which members are filled depends on the type.
struct Result {
    EcircleMomentList moments;  // 1, 13
    EcircleDeliveryList deliveries;  // 6 comments, 7 likers
    std::string commentNum, likeNum;  // 6, as decimal texts
    NotifyList notifications;  // 9
    Unread unread;  // 3
    std::string message;  // 2 "发送成功！", 8 "评论成功！", 10 "发送成功", 11, 12
    std::vector<UploadedPicture> pictures;  // 4, in the order sent
};

// Either a result or a failure text, with the request that got it.
struct Outcome {
    Request request;
    bool ok = false;
    Result result;
    std::string message;  // failure text (empty on success)
};

// Shows a toast on the key window; the UI installs it (the default logs).
using ToastPresenter = std::function<void(const std::string& text)>;
void setToastPresenter(ToastPresenter presenter);
void presentToast(const std::string& text);

// The signed-in user's id and corp (empty when none), as every request sends them.
[[nodiscard]] std::string currentUid();
[[nodiscard]] std::string currentGid();

}  // namespace workcircle

class ecricleServiceDelegate {
public:
    virtual ~ecricleServiceDelegate() = default;
    virtual void didFinishedLoadSuccess(
        const workcircle::Result& result, int requestType, const workcircle::Request& request)
    {
    }
    virtual void didFailedLoadRequestMessage(
        const std::string& message, int requestType, const workcircle::Request& request)
    {
    }
};

class FindingInterface : public std::enable_shared_from_this<FindingInterface> {
public:
    using Completion = std::function<void(const workcircle::Outcome&)>;

    FindingInterface() = default;
    FindingInterface(const FindingInterface&) = delete;
    FindingInterface& operator=(const FindingInterface&) = delete;

    std::weak_ptr<::ecricleServiceDelegate> delegate;
    // Called after the delegate, with the same outcome.
    Completion completion;
    // Runs once, on the main queue, when a send (the first or the one after a new token)
    // found no network: the request is dropped and nothing else reports it. Lets a sender put
    // back what it set up for the answer (a spinner, a disabled button) without a second
    // message. Read when it runs, so it may be set on the object a typed call returned.
    std::function<void()> notSent;

    // Sends one request of `requestType` (not 4) with `method` "GET" or "POST". The object
    // must be owned by a shared_ptr.
    void requstWithParameters(
        const foundation::Dictionary& parameters, int requestType, const std::string& method);
    // The batch upload of `pictures`, in order, as one multipart request; the outcome comes
    // under `requestType`. Exactly one entry with both links per picture, or "图片上传失败".
    // It asks no network state first (its sender does): a failed transport reports.
    void upLoadImagesWithImageArray(std::vector<workcircle::JpegPicture> pictures, int requestType);

    // A new work-circle token from the account server: POST "rez_udud/oauth/token?gid=…&cid=…
    // &version=…" with the form "appkey". `success` gets the token (stored already); `failure`
    // runs on every other end. One of the two runs once, on the main queue.
    static void getToken(
        std::function<void(const std::string& token)> success, std::function<void()> failure);
    // The app key sent with the token request: user default "workCircleAppKey", else the
    // shipped value. Never logged.
    [[nodiscard]] static std::string appKey();

    // Time texts (see WorkCircleTimeText.h).
    [[nodiscard]] static std::optional<std::string> computeShowTime(const std::string& time);
    [[nodiscard]] static std::optional<std::string> timeFormat(const std::string& time);

    // Typed calls: each makes a request object, fills "gid" and "uid" of the signed-in user
    // and sends; the outcome goes to `delegate` and `completion` (either may be empty).
    using Sent = std::shared_ptr<FindingInterface>;
    using Delegate = std::weak_ptr<::ecricleServiceDelegate>;
    static Sent timeline(const workcircle::Cursor& cursor, Delegate delegate, Completion done = {});
    static Sent unreadNum(Delegate delegate, Completion done = {});
    static Sent createMoment(const std::string& content, const std::string& img, Delegate delegate,
        Completion done = {});
    static Sent comments(const std::string& momentId, const workcircle::Cursor& cursor,
        Delegate delegate, Completion done = {});
    static Sent likers(const std::string& momentId, const workcircle::Cursor& cursor,
        Delegate delegate, Completion done = {});
    // `fatherId`/`fatherOwnerId` name the answered comment; "0" and "" for none.
    static Sent createComment(const std::string& content, const EcircleMoment& moment,
        const std::string& fatherId, const std::string& fatherOwnerId, Delegate delegate,
        Completion done = {});
    // `unread` "0" asks for undelivered notifications, "1" for delivered ones.
    static Sent notifications(const workcircle::Cursor& cursor, const std::string& unread,
        Delegate delegate, Completion done = {});
    static Sent like(
        const EcircleMoment& moment, bool like, Delegate delegate, Completion done = {});
    static Sent deleteMoment(const std::string& momentId, Delegate delegate, Completion done = {});
    static Sent deleteComment(const std::string& commentId, const std::string& momentId,
        Delegate delegate, Completion done = {});
    static Sent userTimeline(const std::string& blogger, const workcircle::Cursor& cursor,
        Delegate delegate, Completion done = {});
    static Sent uploadImages(
        std::vector<workcircle::JpegPicture> pictures, Delegate delegate, Completion done = {});

    [[nodiscard]] int requestType() const { return request_.type; }
    [[nodiscard]] const std::string& requestUrl() const { return requestUrl_; }
    // The time-out a type's request is sent with, in seconds.
    [[nodiscard]] static double timeoutFor(int requestType);
    // The root the feed's addresses start with (user default "domainUrl").
    [[nodiscard]] static std::string domainUrl();

private:
    void startHttpRequest();
    void answerArrived(const foundation::HttpResult& result);
    void refetchToken();
    void reportSuccess(workcircle::Result result);
    void reportFailure(const std::string& message);
    void reportNoNetwork();

    workcircle::Request request_;
    std::string requestUrl_;
    int tokenRefetches_ = 0;
    bool reported_ = false;
};
