// The feed cell: one moment at the frames of its WorkQuanCellFrame (author, text with
// emoticons and links, the expand button, up to nine pictures, the strip with time, likes and
// comments, the likers' names and the comment lines). It measures nothing and changes nothing
// itself: a like, unfolding, a picture, a person or a link is handed to its delegate (the
// timeline), which owns the list. Main thread only.
#pragma once

#include "app/UI/workCircle/WorkQuanCellFrame.h"
#include "app/UI/workCircle/mainCommentCell.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

class WorkQuanCellDelegate {
public:
    virtual ~WorkQuanCellDelegate() = default;
    // The like button: like (true) or withdraw the like of `moment`.
    virtual void workQuanCellLike(const std::shared_ptr<EcircleMoment>& moment, bool like) = 0;
    // Whether a like of `moment` is on its way (the button waits for it).
    [[nodiscard]] virtual bool workQuanCellIsLikePending(
        const std::shared_ptr<EcircleMoment>& moment) const = 0;
    virtual void workQuanCellToggleExpanded(const std::shared_ptr<EcircleMoment>& moment) = 0;
    // Picture `index` of `moment` was tapped; `rects` are the pictures in window coordinates and
    // `shown` their current images, in order.
    virtual void workQuanCellShowPictures(const std::shared_ptr<EcircleMoment>& moment,
        std::size_t index, const std::vector<ui::Rect>& rects,
        const std::vector<std::shared_ptr<ui::Image>>& shown)
        = 0;
    // A person (author, liker or commenter) to open; `highlighted` was greyed.
    virtual void workQuanCellOpenPerson(const std::string& blogger,
        const std::shared_ptr<EmployeeModel>& person, const std::shared_ptr<ui::View>& highlighted)
        = 0;
    // The moment's detail; `toComment` (the comment button) opens it with the keyboard up.
    virtual void workQuanCellOpenDetail(
        const std::shared_ptr<EcircleMoment>& moment, bool toComment)
        = 0;
    // An http(s) URL to open.
    virtual void workQuanCellOpenLink(const std::string& url) = 0;
};

class WorkQuanCell : public ui::TableViewCell,
                     public ui::EmoticonLabelDelegate,
                     public mainCommentCellDelegate {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr long kFirstPictureTag = 11;
    static constexpr long kLikerTag = 25;
    static constexpr long kMoreLikersTag = 9999;

    WorkQuanCell();
    [[nodiscard]] std::string className() const override { return "WorkQuanCell"; }

    // Shows the frame's moment at its frames, replacing what was shown.
    void setStatusFrame(std::shared_ptr<WorkQuanCellFrame> frame);
    [[nodiscard]] const std::shared_ptr<WorkQuanCellFrame>& statusFrame() const { return frame_; }
    [[nodiscard]] std::shared_ptr<EcircleMoment> moment() const;
    std::weak_ptr<WorkQuanCellDelegate> delegate;

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::Button>& avatarButton() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& nameButton() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& textLabel() const { return text_; }
    // Null without an expand button.
    [[nodiscard]] const std::shared_ptr<ui::Button>& expandButton() const { return expand_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& pictureButtons() const
    {
        return pictures_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& likeButton() const { return like_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& likeCountLabel() const { return likeCount_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& commentCountLabel() const
    {
        return commentCount_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& commentButton() const { return comment_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& likerButtons() const
    {
        return likers_;
    }
    // The "..." after the likers, when shown.
    [[nodiscard]] const std::shared_ptr<ui::Label>& moreLikersLabel() const { return moreLikers_; }
    [[nodiscard]] const std::vector<std::shared_ptr<mainCommentCell>>& commentRows() const
    {
        return comments_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& pinnedMark() const { return pinned_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& responseArea() const { return response_; }

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;
    // Overrides of mainCommentCellDelegate:
    void commentCellOpenPerson(const std::string& blogger,
        const std::shared_ptr<EmployeeModel>& person,
        const std::shared_ptr<ui::Button>& nameButton) override;
    void commentCellOpenLink(const std::string& url) override;

private:
    void buildHeader(const EcircleMoment& m);
    void buildText(const EcircleMoment& m);
    void buildPictures(const EcircleMoment& m);
    void buildStrip(const EcircleMoment& m);
    void buildResponses(const EcircleMoment& m);
    void authorTapped(bool fromName);
    void likerTapped(std::size_t shown);
    void pictureTapped(std::size_t index);
    void likeTapped();
    [[nodiscard]] std::weak_ptr<WorkQuanCell> weakSelf();

    std::shared_ptr<WorkQuanCellFrame> frame_;
    std::shared_ptr<ui::Image> pictureDefault_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> name_;
    std::shared_ptr<ui::Label> company_;
    std::shared_ptr<ui::ImageView> pinned_;
    std::shared_ptr<ui::EmoticonLabel> text_;
    std::shared_ptr<ui::Button> expand_;
    std::vector<std::shared_ptr<ui::Button>> pictures_;
    std::shared_ptr<ui::View> strip_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Button> comment_;
    std::shared_ptr<ui::Label> commentCount_;
    std::shared_ptr<ui::Button> like_;
    std::shared_ptr<ui::Label> likeCount_;
    std::shared_ptr<ui::View> response_;
    std::vector<std::shared_ptr<ui::Button>> likers_;
    std::shared_ptr<ui::Label> moreLikers_;
    std::vector<std::shared_ptr<mainCommentCell>> comments_;
};
