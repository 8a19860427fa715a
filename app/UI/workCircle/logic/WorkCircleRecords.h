// The plain records of the work circle's answers: a moment, its pictures, a comment or like
// entry, the like of a notification, a notification and a person. Value holders without
// behaviour; the timeline and its cells share one moment object, so a like or an unfolded text
// is seen by both. Nothing here is stored on the device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One person as a work-circle answer describes him.
struct EmployeeModel {
    std::string phone;
    std::string name;
    std::string avatarimgurl;
    std::string orgId;  // his corp
    std::string orgName;  // the first "orgname" entry and one blank; empty when none
    std::string email;
    std::string shotNum;
    std::string LeaderPhoneVisibility = "0";
};

// One picture of a moment.
struct imageModel {
    std::string real_link;
    std::string small_link;
    std::string imagesize;  // "imageSize<height/width, six decimals>", when the composer wrote it
};

// One comment, or one entry of a likers list (the same shape serves both).
struct EcircleMomentDelivery {
    std::string comment_id = "0";  // always decimal text
    std::string like_id = "0";
    std::string content;
    std::string owner_id;  // "<user id>_<corp id>"
    std::string create_time;  // "yyyy-MM-dd HH:mm:ss"
    std::shared_ptr<EmployeeModel> userInfo;  // never null after parsing
    std::shared_ptr<EmployeeModel> replyUserinfo;  // set only for a reply
};

// One moment.
struct EcircleMoment {
    std::string moment_id = "0";  // always decimal text
    std::string content;
    std::string owner_id;
    std::string create_time;
    // Unset when the answer had no "img" text; empty when it had one that held no picture.
    std::optional<std::vector<imageModel>> imageModelArray;
    std::int32_t comment_num = 0;
    std::int32_t like_num = 0;
    bool liked = false;
    std::shared_ptr<EmployeeModel> userInfo;
    std::vector<std::shared_ptr<EcircleMomentDelivery>> comments;  // oldest first
    std::vector<std::shared_ptr<EcircleMomentDelivery>> likes;  // newest first
    bool top = false;  // pinned
    bool isShowAll = false;  // the long text is unfolded

    // The pictures, empty when none.
    [[nodiscard]] const std::vector<imageModel>& pictures() const
    {
        static const std::vector<imageModel> kNone;
        return imageModelArray ? *imageModelArray : kNone;
    }
};

// The like a like notification carries.
struct EcircleLike {
    std::string creatTime;
    std::shared_ptr<EmployeeModel> userInfo;
};

// One notification: 1 a comment, 2 and 3 a comment with the comment it answers, 4 a like.
struct notifyModel {
    std::int64_t notify_type = 0;
    std::shared_ptr<EcircleMoment> moment;
    std::shared_ptr<EcircleMomentDelivery> comment;
    std::shared_ptr<EcircleMomentDelivery> replyComment;
    std::shared_ptr<EcircleLike> liker;
    std::string notifyId;
};

using EcircleMomentList = std::vector<std::shared_ptr<EcircleMoment>>;
using EcircleDeliveryList = std::vector<std::shared_ptr<EcircleMomentDelivery>>;
using NotifyList = std::vector<std::shared_ptr<notifyModel>>;

namespace workcircle {

// The person a record belongs to, as the person screens ask for him: `owner_id` up to its first
// "_" (the whole text when there is none).
[[nodiscard]] inline std::string bloggerOf(const std::string& ownerId)
{
    return ownerId.substr(0, ownerId.find('_'));
}

// Whether `ownerId` is the signed-in user's `uid`: both non-empty and equal before the "_".
[[nodiscard]] inline bool isOwnedBy(const std::string& ownerId, const std::string& uid)
{
    return !ownerId.empty() && !uid.empty() && bloggerOf(ownerId) == uid;
}

}  // namespace workcircle
