// The work-circle request object. Order of one request: network check, send with the type's
// time-out, read the answer strictly (an object with an integer "result"), then report once;
// 1001/1002 lead to one token fetch and one more send of the same request.
#include "app/UI/workCircle/logic/FindingInterface.h"

#include "app/UI/workCircle/logic/FindingdataAnalysis.h"
#include "app/UI/workCircle/logic/WorkCircleTimeText.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/AFClient.h"
#include "app/api/JTCredentialStore.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <utility>

namespace workcircle {
namespace {

// The presenter lives in a function-local static, built on the first call, so setToastPresenter
// can be called during start-up without depending on the initialisation order of other globals.
ToastPresenter& toastPresenter()
{
    static ToastPresenter presenter;
    return presenter;
}

// One row holds everything that differs between request types as plain text. The pointers refer to
// string literals, so rows can be constexpr and their addresses stay valid for the whole run.
struct TypeInfo {
    int type;
    const char* path;
    const char* failure;
    const char* success;  // the message of types whose result is one text
};

// A new request type needs a row here: without one its path is empty, its failure text is the
// general network one and its success message is empty. The upload's path is empty because
// upLoadImagesWithImageArray builds its own address. An empty success text marks types whose
// answer is parsed into data instead.
constexpr TypeInfo kTypes[] = {
    { kTimeline, "get_public_timeline.json", "啊哦！网络不给力啊😭", "" },
    { kCreateMoment, "create_moment.json", "网络太烂啦😭，请重新发送", "发送成功！" },
    { kUnreadNum, "get_unread_num.json", "网络不给力😭，请尝试重新删除", "" },
    { kUploadImages, "", kUploadFailedText, "" },
    { kComments, "get_comment.json", "啊哦！网络不给力啊😭", "" },
    { kLikers, "get_like.json", "啊哦！网络不给力啊😭", "" },
    { kCreateComment, "create_comment.json", "网络太烂啦😭，TA等你再评论", "评论成功！" },
    { kNotify, "get_notify.json", "啊哦！网络不给力啊😭", "" },
    { kLike, "like.json", "网络不给力😭，请重新点赞", "发送成功" },
    { kDeleteMoment, "delete_moment.json", "删除失败", "删除成功" },
    { kDeleteComment, "delete_comment.json", "网络不给力😭，请尝试重新删除", "评论已成功删除！" },
    { kUserTimeline, "get_user_timeline.json", "网络不给力😭，请尝试重新删除", "" },
};

// Returns null for a type without a row, so callers must check before reading through the pointer.
const TypeInfo* infoOf(int type)
{
    for (const TypeInfo& info : kTypes) {
        if (info.type == type)
            return &info;
    }
    return nullptr;
}

}  // namespace

// Gives the last part of the address, which requstWithParameters appends to the service folder. It
// is empty both for an unknown type and for the upload.
std::string pathName(int requestType)
{
    const TypeInfo* info = infoOf(requestType);
    return info ? info->path : "";
}

std::string presetFailureText(int requestType)
{
    const TypeInfo* info = infoOf(requestType);
    return info ? info->failure : "啊哦！网络不给力啊😭";
}

// Reads the number that answerArrived puts before '#' in some failure messages. For "1006#text"
// the hash is at position 4 and the loop builds 1, 10, 100, 1006. A message with no hash, with
// nothing before it, or with a non-digit before it gives 0, so the preset texts count as having no
// code.
int failureCode(const std::string& message)
{
    std::size_t hash = message.find('#');
    // At most nine digits are accepted, and 999999999 still fits in a 32-bit int, so the
    // multiplication below cannot overflow.
    if (hash == std::string::npos || hash == 0 || hash > 9)
        return 0;
    int code = 0;
    for (std::size_t i = 0; i < hash; ++i) {
        if (message[i] < '0' || message[i] > '9')
            return 0;
        code = code * 10 + (message[i] - '0');
    }
    return code;
}

// The ratio is height over width: 200 wide and 100 high gives "imageSize0.500000". If either side
// is zero or negative the ratio falls back to 1, a square, which also keeps the division away from
// zero.
std::string imageSizeText(int width, int height)
{
    float ratio
        = width > 0 && height > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
    // The longest text has nine letters, ten digits before the point, the point and six decimals,
    // 26 characters in all, so 64 leaves ample room.
    char text[64];
    std::snprintf(text, sizeof text, "imageSize%f", static_cast<double>(ratio));
    return text;
}

// Writes the pictures as a JSON array in the order given, one object with both links and the size
// text for each. If the writer returns nothing, the text is still a valid, empty array.
std::string imgText(const std::vector<UploadedPicture>& pictures)
{
    foundation::Array list;
    list.reserve(pictures.size());
    for (const UploadedPicture& picture : pictures) {
        list.emplace_back(foundation::Dictionary { { "small_link", picture.small_link },
            { "real_link", picture.real_link }, { "imagesize", picture.imagesize } });
    }
    return foundation::Json::write(foundation::Value(std::move(list))).value_or("[]");
}

// Recovers the paging position from the parameters that were sent, so whoever receives a report
// can tell which page it answers. An id that is absent or not a string leaves the cursor's default
// in place. addCursor stores the page as text, so this depends on longLongValue reading a number
// out of a string.
Cursor Request::cursor() const
{
    Cursor cursor;
    if (parameters["since_id"].isString())
        cursor.since_id = parameters["since_id"].string();
    if (parameters["max_id"].isString())
        cursor.max_id = parameters["max_id"].string();
    cursor.page = static_cast<int>(parameters["page"].longLongValue());
    return cursor;
}

// Replaces the earlier presenter for all later toasts. Passing an empty function sends them to the
// log again.
void setToastPresenter(ToastPresenter presenter)
{
    toastPresenter() = std::move(presenter);
}

void presentToast(const std::string& text)
{
    if (toastPresenter())
        toastPresenter()(text);
    else
        foundation::logInfo("workcircle", "toast: " + text);
}

std::string currentUid()
{
    return JTUserInfoManager::shareInstance()->getUID();
}

// Without a corp id this gives an empty string, so the request still carries a "gid". TokenFetch
// handles the same case differently and sends "(null)".
std::string currentGid()
{
    return JTProfile::shareInstance()->getCorpID().value_or("");
}

}  // namespace workcircle

namespace {

using namespace workcircle;

// Both the error domain and the code must match, since the same number can mean something else in
// another domain. Other transport errors are not singled out here; they end in the type's preset
// failure text.
bool isTimeout(const foundation::HttpResult& result)
{
    return result.error
        && result.error->is(
            foundation::kURLErrorDomain, static_cast<int>(foundation::URLError::TimedOut));
}

// The result of a type from an answer whose "result" is 1; nullopt when a member the type
// needs has the wrong kind.
std::optional<Result> resultOf(int type, const foundation::Value& answer)
{
    Result result;
    const TypeInfo* info = infoOf(type);
    switch (type) {
    case kTimeline:
    case kUserTimeline: {
        // Both timelines read the same member but go through different parsers. Either parser can
        // refuse the list, and then the whole answer counts as failed rather than as an empty
        // timeline.
        auto moments = type == kTimeline
            ? FindingdataAnalysis::analysisWithResponseArray(answer["moments"])
            : FindingdataAnalysis::analysisPersonCircle(answer["moments"]);
        if (!moments)
            return std::nullopt;
        result.moments = std::move(*moments);
        break;
    }
    case kUnreadNum: {
        const foundation::Value& comments = answer["comment_unread"];
        const foundation::Value& likes = answer["like_unread"];
        // A missing count is accepted, while one of another kind refuses the answer. Negative
        // counts are raised to 0 below, so a like_unread of -3 is reported as 0 and cannot reduce
        // a total.
        if ((!comments.isNil() && !comments.isIntegral())
            || (!likes.isNil() && !likes.isIntegral()))
            return std::nullopt;
        result.unread = Unread { std::max<std::int64_t>(0, comments.longLongValue()),
            std::max<std::int64_t>(0, likes.longLongValue()) };
        break;
    }
    case kComments: {
        auto comments = FindingdataAnalysis::analysisCommentWithResponseArray(answer["comments"]);
        const foundation::Value& commentNum = answer["comment_num"];
        const foundation::Value& likeNum = answer["like_num"];
        // The list has to parse, but either count may be missing. Unlike the unread numbers, these
        // counts are not clamped, and they are handed on as text.
        if (!comments || (!commentNum.isNil() && !commentNum.isIntegral())
            || (!likeNum.isNil() && !likeNum.isIntegral()))
            return std::nullopt;
        result.deliveries = std::move(*comments);
        result.commentNum = std::to_string(commentNum.longLongValue());
        result.likeNum = std::to_string(likeNum.longLongValue());
        break;
    }
    case kLikers: {
        // The member name starts with a capital, unlike the others, and must match exactly. Likers
        // go through the comment parser and share the deliveries field with comments, so the
        // request type tells a receiver which of the two it holds.
        auto likers = FindingdataAnalysis::analysisCommentWithResponseArray(answer["Likers"]);
        if (!likers)
            return std::nullopt;
        result.deliveries = std::move(*likers);
        break;
    }
    case kNotify: {
        auto list = FindingdataAnalysis::analysisNotify(answer["notifyList"]);
        if (!list)
            return std::nullopt;
        result.notifications = std::move(*list);
        break;
    }
    // Actions such as creating, liking and deleting land here. Nothing beyond the "result" of 1 is
    // checked in their answers, and the user's message comes from the table, not from the server.
    default:
        result.message = info ? info->success : "";
        break;
    }
    return result;
}

// The upload's pictures, paired by position; nullopt unless "list" holds exactly one entry
// with both web links per picture.
std::optional<std::vector<UploadedPicture>> uploadedPictures(
    const foundation::Value& answer, const std::vector<JpegPicture>& sent)
{
    const foundation::Value& list = answer["list"];
    // Pairing by position makes sense only when the counts agree. Three pictures sent and two
    // entries returned refuses the whole upload, because nothing tells which picture is absent.
    if (!list.isArray() || list.array().size() != sent.size())
        return std::nullopt;
    std::vector<UploadedPicture> pictures;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const foundation::Value& entry = list[i];
        const foundation::Value& small = entry["small_link"];
        const foundation::Value& real = entry["real_link"];
        // One bad entry discards the complete list, so a caller receives links for every picture
        // or for none.
        if (!small.isString() || !real.isString() || !FindingdataAnalysis::isWebLink(small.string())
            || !FindingdataAnalysis::isWebLink(real.string()))
            return std::nullopt;
        // The size text is computed from the picture that was sent; the server's entry supplies
        // just the two links.
        pictures.push_back(UploadedPicture {
            small.string(), real.string(), imageSizeText(sent[i].width, sent[i].height) });
    }
    return pictures;
}

// One token fetch through the account server; keeps itself alive until it has reported.
class TokenFetch final : public ZizUradoziZaruzuvDelegate,
                         public std::enable_shared_from_this<TokenFetch> {
public:
    TokenFetch(std::function<void(const std::string&)> success, std::function<void()> failure)
        : success_(std::move(success))
        , failure_(std::move(failure))
    {
    }

    // Needs an object already owned by a shared_ptr, because shared_from_this is used below. The
    // version joins both app numbers with a dash, such as "2.1-35", and a missing gid or cid goes
    // out as "(null)" so that each query field keeps a value.
    void start()
    {
        auto defaults = foundation::UserDefaults::standard();
        std::string version
            = foundation::AppInfo::shortVersion() + "-" + foundation::AppInfo::buildNumber();
        std::string path = "rez_udud/oauth/token?gid="
            + foundation::percentEncode(JTProfile::shareInstance()->getCorpID().value_or("(null)"))
            + "&cid="
            + foundation::percentEncode(defaults->stringForKey("80751").value_or("(null)"))
            + "&version=" + foundation::percentEncode(version);
        // getToken drops its own pointer as soon as this method returns, so the object has to own
        // itself while it waits. This is set before the request goes out, so the answer finds it
        // alive.
        self_ = shared_from_this();
        request_ = std::make_shared<ZizUradoziZaruzuv>();
        request_->delegate = std::static_pointer_cast<ZizUradoziZaruzuvDelegate>(self_);
        request_->requestWithipaNameRequestURL("oauth/token", path, 1,
            foundation::Dictionary { { "appkey", FindingInterface::appKey() } });
    }

    void didFinishedLoadSuccess(const foundation::Value& answer, const std::string&) override
    {
        const foundation::Value& token = answer["access_token"];
        // Both conditions are needed: a status of 1 with an empty or non-text token is treated as
        // a refusal, so an unusable token is not stored.
        if (answer["status"].isIntegral() && answer["status"].longLongValue() == 1
            && token.isString() && !token.string().empty()) {
            // The token is stored before finish runs, because the success callback may resend at
            // once, and the one in refetchToken ignores the token it is handed.
            JTCredentialStore::setWorkCircleToken(token.string());
            finish(true, token.string());
            return;
        }
        foundation::logWarning("workcircle", "token answer refused");
        finish(false, "");
    }

    void didFailedLoadApiName(const std::string&) override
    {
        foundation::logWarning("workcircle", "token request failed");
        finish(false, "");
    }

private:
    // Ends the fetch and runs the callback that matches the outcome, if one was given. Moving
    // self_ into a local breaks the ownership cycle yet keeps the object alive until the callback
    // has returned; clearing self_ directly could destroy the object in the middle of this method.
    void finish(bool ok, const std::string& token)
    {
        auto keep = std::move(self_);  // released when this call returns
        request_.reset();
        if (ok && success_)
            success_(token);
        else if (!ok && failure_)
            failure_();
    }

    std::function<void(const std::string&)> success_;
    std::function<void()> failure_;
    std::shared_ptr<ZizUradoziZaruzuv> request_;
    // A deliberate cycle that exists from start to finish. Any new way for the fetch to end must
    // go through finish, or the object is never freed.
    std::shared_ptr<TokenFetch> self_;
};

}  // namespace

// Sending ---------------------------------------------------------------------------------

void FindingInterface::requstWithParameters(
    const foundation::Dictionary& parameters, int requestType, const std::string& method)
{
    // The upload has no path in the table, so sending it from here would address the bare service
    // folder. The assert is active in debug builds only.
    assert(requestType != kUploadImages && "the upload has its own call");
    // The request and its address are kept in members so that a resend after a token fetch is
    // identical to the first send.
    request_ = Request { requestType, method, parameters };
    requestUrl_ = domainUrl() + "ecircle_sc/service/moment/" + pathName(requestType);
    // Resetting the counter and the reported flag here gives each new request its own token retry
    // and its own single report.
    tokenRefetches_ = 0;
    reported_ = false;
    foundation::logDebug("workcircle", "request " + requestUrl_);
    startHttpRequest();
}

// Runs for the first send and again after a token fetch. It must leave tokenRefetches_ alone,
// since a reset here would undo the limit of one retry. The network is checked each time, so a
// resend can also end in reportNoNetwork.
void FindingInterface::startHttpRequest()
{
    if (!NSUtil::networkExist()) {
        foundation::logInfo("workcircle", "网络异常");
        reportNoNetwork();
        return;
    }
    // The callback holds a strong pointer, so the request lives until its answer arrives even if
    // the sender keeps no reference to it.
    auto self = shared_from_this();
    workCricleClient::shareWorkCrilcleClient()->send(request_.method, requestUrl_,
        request_.parameters, timeoutFor(request_.type),
        [self](foundation::HttpResult result) { self->answerArrived(result); });
}

void FindingInterface::answerArrived(const foundation::HttpResult& result)
{
    // Tested first because a timed-out result would otherwise fall into the general check below
    // and lose its own text.
    if (isTimeout(result)) {
        reportFailure(kTimedOutText);
        return;
    }
    // Covers transport errors that left no response as well as any status outside 200 to 299. The
    // body of such an answer is not read, so a result code inside it has no effect.
    if (!result.response || result.response->status < 200 || result.response->status >= 300) {
        reportFailure(presetFailureText(request_.type));
        return;
    }
    foundation::Value answer = foundation::Json::parse(result.response->body);
    const foundation::Value& code = answer["result"];
    // Booleans are ruled out separately so that a "result" of true cannot be taken for the success
    // code 1.
    if (!answer.isDictionary() || !code.isIntegral() || code.isBool()) {
        foundation::logWarning("workcircle", "answer without an integer result");
        reportFailure(presetFailureText(request_.type));
        return;
    }
    // A code of 1 can still end as a failure when resultOf refuses the members. The two deleted
    // cases put their code before '#', which is how failureCode gets it back out of the message.
    // For 1001 and 1002 nothing is reported yet; the outcome comes from the resend or from the
    // failed token fetch.
    switch (code.longLongValue()) {
    case 1:
        if (auto parsed = resultOf(request_.type, answer))
            reportSuccess(std::move(*parsed));
        else
            reportFailure(presetFailureText(request_.type));
        return;
    case kMomentDeleted:
        reportFailure(std::to_string(kMomentDeleted) + "#该动态已被发布者删除");
        return;
    case kCommentDeleted:
        reportFailure(std::to_string(kCommentDeleted) + "#该评论已被评论者删除");
        return;
    case 1001:
    case 1002:
        refetchToken();
        return;
    default:
        reportFailure(presetFailureText(request_.type));
        return;
    }
}

void FindingInterface::refetchToken()
{
    // A server that refuses every fresh token would otherwise make this request loop.
    if (tokenRefetches_ >= 1) {
        reportFailure(kAuthFailedText);
        return;
    }
    // Counted before the fetch starts. A first 1001 raises the counter from 0 to 1 and resends; a
    // second 1001 or 1002 finds 1 and reports the authorisation failure instead. A token fetch
    // that fails ends in the same text.
    ++tokenRefetches_;
    auto self = shared_from_this();
    getToken([self](const std::string&) { self->startHttpRequest(); },
        [self] { self->reportFailure(kAuthFailedText); });
}

// Reporting -------------------------------------------------------------------------------

void FindingInterface::reportSuccess(Result result)
{
    if (reported_)
        return;
    // Set before the callbacks run, so a report triggered from inside one of them is dropped.
    reported_ = true;
    // The delegate is held weakly: if it is gone it is skipped, and the completion still runs. It
    // must come before the completion, because the result is moved into the outcome there and the
    // delegate would otherwise see an emptied one.
    if (auto target = delegate.lock())
        target->didFinishedLoadSuccess(result, request_.type, request_);
    if (completion) {
        Outcome outcome { request_, true, std::move(result), "" };
        completion(outcome);
    }
}

// Follows the same order and single-report rule as reportSuccess. The message may start with a
// code and '#', so a receiver that displays it may need to separate the two; the outcome's result
// is left empty.
void FindingInterface::reportFailure(const std::string& message)
{
    if (reported_)
        return;
    reported_ = true;
    foundation::logInfo(
        "workcircle", "request type " + std::to_string(request_.type) + " failed: " + message);
    if (auto target = delegate.lock())
        target->didFailedLoadRequestMessage(message, request_.type, request_);
    if (completion) {
        Outcome outcome { request_, false, Result {}, message };
        completion(outcome);
    }
}

// Neither the delegate nor the completion hears of this case. A caller that must undo something,
// such as a busy state, has to set notSent.
void FindingInterface::reportNoNetwork()
{
    presentToast(kNoNetworkText);
    // Not a report: the toast has told the user. Never inside the call that sent, so a typed
    // call's sender can still set the hook.
    auto self = shared_from_this();
    foundation::DispatchQueue::main()->async([self] {
        if (self->reported_)
            return;
        self->reported_ = true;
        // Taking the hook out of the member means it runs at most once, and whatever it captured
        // is released when this block ends.
        if (auto hook = std::exchange(self->notSent, nullptr))
            hook();
    });
}

// Upload ----------------------------------------------------------------------------------

void FindingInterface::upLoadImagesWithImageArray(
    std::vector<JpegPicture> pictures, int requestType)
{
    // This path makes no network check of its own and does not refetch a token, so being offline
    // shows up as an ordinary upload failure to the delegate and completion. The given type is
    // used for reporting, while the time-out is that of kUploadImages.
    request_ = Request { requestType, "POST", {} };
    requestUrl_ = domainUrl() + "pafs/rest/uploadservices/batchUpload";
    reported_ = false;
    std::vector<foundation::FormPart> parts;
    parts.reserve(pictures.size());
    for (const JpegPicture& picture : pictures)
        parts.push_back(foundation::FormPart { "jpg", picture.jpeg, "", 0, "test", "image/jpeg" });
    // The parts are complete before the pictures are moved into the callback. The callback still
    // needs them to compare the number of entries and to compute each size text.
    auto self = shared_from_this();
    workCricleClient::shareWorkCrilcleClient()->upload(requestUrl_, std::move(parts),
        timeoutFor(kUploadImages),
        [self, pictures = std::move(pictures)](foundation::HttpResult result) {
            if (isTimeout(result)) {
                self->reportFailure(kUploadTimedOutText);
                return;
            }
            // Stays empty for a missing response, a status outside 200 to 299 or a list that
            // uploadedPictures refuses, so all three share one failure text.
            std::optional<std::vector<UploadedPicture>> uploaded;
            if (result.response && result.response->status >= 200 && result.response->status < 300)
                uploaded
                    = uploadedPictures(foundation::Json::parse(result.response->body), pictures);
            if (!uploaded) {
                self->reportFailure(kUploadFailedText);
                return;
            }
            Result done;
            done.pictures = std::move(*uploaded);
            self->reportSuccess(std::move(done));
        });
}

// Token -----------------------------------------------------------------------------------

void FindingInterface::getToken(
    std::function<void(const std::string& token)> success, std::function<void()> failure)
{
    // The temporary pointer dies at the end of this statement; from then on the fetch is kept
    // alive by its own self_. One of the two callbacks runs when it ends.
    std::make_shared<TokenFetch>(std::move(success), std::move(failure))->start();
}

std::string FindingInterface::appKey()
{
    // A stored key takes precedence, but an empty stored one is treated like a missing one and the
    // built-in default is used.
    auto stored = foundation::UserDefaults::standard()->stringForKey("workCircleAppKey");
    return stored && !stored->empty() ? *stored : std::string("241086357");
}

// Helpers ---------------------------------------------------------------------------------

double FindingInterface::timeoutFor(int requestType)
{
    // Creating a moment, creating a comment and uploading get four times the usual limit. Likes
    // and deletions are also sent by POST but keep the short one.
    switch (requestType) {
    case kCreateMoment:
    case kCreateComment:
    case kUploadImages:
        return 40;
    default:
        return 10;
    }
}

std::string FindingInterface::domainUrl()
{
    // Callers append their path directly, so the stored value must end with a slash. With nothing
    // stored the address has no host.
    return foundation::UserDefaults::standard()->stringForKey("domainUrl").value_or("");
}

std::optional<std::string> FindingInterface::computeShowTime(const std::string& time)
{
    // The namespace must be spelled out: the bare name would find this member first and call
    // itself without end.
    return workcircle::computeShowTime(time);
}

std::optional<std::string> FindingInterface::timeFormat(const std::string& time)
{
    return workcircle::timeFormat(time);
}

// Typed calls -----------------------------------------------------------------------------

namespace {

// The receivers are attached before the send so that no report can miss them. notSent is not a
// parameter; the caller can set it on the returned request, because reportNoNetwork waits for a
// later turn of the main queue.
FindingInterface::Sent sendTyped(int type, const char* method, foundation::Dictionary parameters,
    FindingInterface::Delegate delegate, FindingInterface::Completion done)
{
    auto request = std::make_shared<FindingInterface>();
    request->delegate = std::move(delegate);
    request->completion = std::move(done);
    request->requstWithParameters(parameters, type, method);
    return request;
}

// Every value is written as text, which Request::cursor relies on when it reads them back. A page
// holds 10 rows; notifications and userTimeline write the same number themselves, so a change has
// to be made in all three.
void addCursor(foundation::Dictionary& parameters, const Cursor& cursor)
{
    parameters.set("since_id", cursor.since_id);
    parameters.set("max_id", cursor.max_id);
    parameters.set("page", std::to_string(cursor.page));
    parameters.set("rows", std::string("10"));
}

// Both ids are read at the moment of the call, so a request built after an account change carries
// the new user.
foundation::Dictionary signedIn()
{
    return foundation::Dictionary { { "gid", currentGid() }, { "uid", currentUid() } };
}

}  // namespace

FindingInterface::Sent FindingInterface::timeline(
    const Cursor& cursor, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    addCursor(parameters, cursor);
    return sendTyped(kTimeline, "GET", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::unreadNum(Delegate delegate, Completion done)
{
    return sendTyped(kUnreadNum, "GET", signedIn(), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::createMoment(
    const std::string& content, const std::string& img, Delegate delegate, Completion done)
{
    foundation::Dictionary parameters { { "content", content }, { "img", img } };
    parameters.set("gid", currentGid());
    parameters.set("uid", currentUid());
    return sendTyped(
        kCreateMoment, "POST", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::comments(
    const std::string& momentId, const Cursor& cursor, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    addCursor(parameters, cursor);
    parameters.set("moment_id", momentId);
    return sendTyped(kComments, "GET", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::likers(
    const std::string& momentId, const Cursor& cursor, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    addCursor(parameters, cursor);
    parameters.set("moment_id", momentId);
    return sendTyped(kLikers, "GET", std::move(parameters), std::move(delegate), std::move(done));
}

// The moment supplies its own id and its owner's, while the two father values identify the comment
// being answered and are sent as given, without a check.
FindingInterface::Sent FindingInterface::createComment(const std::string& content,
    const EcircleMoment& moment, const std::string& fatherId, const std::string& fatherOwnerId,
    Delegate delegate, Completion done)
{
    foundation::Dictionary parameters { { "content", content } };
    parameters.set("gid", currentGid());
    parameters.set("uid", currentUid());
    parameters.set("moment_id", moment.moment_id);
    parameters.set("owner_id", moment.owner_id);
    parameters.set("father_id", fatherId);
    parameters.set("father_owner_id", fatherOwnerId);
    return sendTyped(
        kCreateComment, "POST", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::notifications(
    const Cursor& cursor, const std::string& unread, Delegate delegate, Completion done)
{
    foundation::Dictionary parameters { { "uid", currentUid() }, { "gid", currentGid() } };
    parameters.set("since_id", cursor.since_id);
    parameters.set("max_id", cursor.max_id);
    parameters.set("unread", unread);
    parameters.set("page", std::to_string(cursor.page));
    parameters.set("rows", std::string("10"));
    return sendTyped(kNotify, "GET", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::like(
    const EcircleMoment& moment, bool like, Delegate delegate, Completion done)
{
    // Taking a like back is sent as "-1", not "0". The owner's id goes along with the moment's.
    foundation::Dictionary parameters { { "moment_id", moment.moment_id },
        { "like", std::string(like ? "1" : "-1") }, { "owner_id", moment.owner_id } };
    parameters.set("gid", currentGid());
    parameters.set("uid", currentUid());
    return sendTyped(kLike, "POST", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::deleteMoment(
    const std::string& momentId, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    parameters.set("moment_id", momentId);
    return sendTyped(
        kDeleteMoment, "POST", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::deleteComment(
    const std::string& commentId, const std::string& momentId, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    parameters.set("comment_id", commentId);
    parameters.set("moment_id", momentId);
    return sendTyped(
        kDeleteComment, "POST", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::userTimeline(
    const std::string& blogger, const Cursor& cursor, Delegate delegate, Completion done)
{
    auto parameters = signedIn();
    parameters.set("blogger", blogger);
    parameters.set("page", std::to_string(cursor.page));
    parameters.set("rows", std::string("10"));
    parameters.set("since_id", cursor.since_id);
    parameters.set("max_id", cursor.max_id);
    return sendTyped(
        kUserTimeline, "GET", std::move(parameters), std::move(delegate), std::move(done));
}

FindingInterface::Sent FindingInterface::uploadImages(
    std::vector<JpegPicture> pictures, Delegate delegate, Completion done)
{
    // Repeats the set-up of sendTyped instead of calling it, because that one leads to
    // requstWithParameters, whose assert rejects the upload type.
    auto request = std::make_shared<FindingInterface>();
    request->delegate = std::move(delegate);
    request->completion = std::move(done);
    request->upLoadImagesWithImageArray(std::move(pictures), kUploadImages);
    return request;
}
