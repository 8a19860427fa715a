// The moment detail ("动态详情"): the head (DynamicVC), one of two lists under it (comments or
// likers, switched by the tabs and by swipes), the comment bar with the emoticon pad, and the
// share sheet from the bar's button. Writing a comment or a reply, deleting an own comment or
// the own moment, and sharing the app's invitation to WeChat happen here; the lists and the
// requests live in WorkCircleDetailModel. The opener hears new counts and the deletion through
// changeCommentToMomentListDelegate. Cells, the head and every block refer to the screen
// weakly. Main thread only.
#pragma once

#include "app/UI/workCircle/CommentCell.h"
#include "app/UI/workCircle/DynamicVC.h"
#include "app/UI/workCircle/JTQuanToolBar.h"
#include "app/UI/workCircle/PreferCell.h"
#include "app/UI/workCircle/ShareWorkCircleView.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/logic/WorkCircleDetailModel.h"
#include "app/common/JTEmotionPad.h"
#include "app/common/SwipeGesTableView.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class InfiniteScrollFooter;
class RefreshHeader;
}  // namespace ui

class DynamicDetailMainVC : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public imageButtonClickDelegate,
                            public deleteTableViewCellDelegate,
                            public recoveryUserInfoShowDelegate,
                            public getTableSwipeGestureDelegate,
                            public JTQuanToolBarDelegate,
                            public JTEmotionPadDelegate,
                            public ShareWorkCircleDelegate,
                            public ui::AlertViewDelegate {
public:
    using List = WorkCircleDetailModel::List;
    static constexpr const char* kTitle = "动态详情";
    static constexpr const char* kNoNetworkText = "网络连接失败，请检查网络设置";
    static constexpr const char* kNotInstalledText = "无法分享,请先安装微信";
    static constexpr const char* kShareTitle = "Orbalt，简单工作";
    static constexpr const char* kInvitation
        = "我正在使用RavoOrbalt，一站式信息化服务让沟通随时随地，快来和我一起使用吧！下载地址:";
    static constexpr double kPadHeight = 200;
    static constexpr double kSlide = 0.25;

    [[nodiscard]] static std::shared_ptr<DynamicDetailMainVC> create(
        const WorkCircleDetailRequest& request);
    explicit DynamicDetailMainVC(const WorkCircleDetailRequest& request);
    ~DynamicDetailMainVC() override;
    [[nodiscard]] std::string className() const override { return "DynamicDetailMainVC"; }

    // Fills the openers' detail entries (the app at start-up and the stand-in screens).
    static void installOpener();

    // The user's actions, as the views start them ----
    // The head's comment icon: a comment on the moment.
    void commentOnMoment();
    // A reply to comment row `row`.
    void replyToRow(long row);
    // Switches the list (tabs and swipes); sends nothing.
    void showList(List list);
    // The share button (100) and the cover beside the sheet (101).
    void shareAction(int tag);

    // State and views, for tests ----
    [[nodiscard]] const std::shared_ptr<WorkCircleDetailModel>& model() const { return model_; }
    [[nodiscard]] List shownList() const { return shown_; }
    // The comment being answered; null while writing on the moment.
    [[nodiscard]] const std::shared_ptr<EcircleMomentDelivery>& replyTarget() const
    {
        return replyTo_;
    }
    [[nodiscard]] bool isSelfDetail() const { return isSelf_; }
    [[nodiscard]] const std::shared_ptr<SwipeGesTableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<DynamicVC>& headerView() const { return header_; }
    [[nodiscard]] const std::shared_ptr<JTQuanToolBar>& toolBar() const { return bar_; }
    [[nodiscard]] const std::shared_ptr<JTEmotionPad>& emotionPad() const { return pad_; }
    [[nodiscard]] bool isEmotionPadShown() const { return padShown_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& shareButton() const { return shareBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& shareCover() const { return shareBg_; }
    [[nodiscard]] const std::shared_ptr<ShareWorkCircleView>& shareView() const
    {
        return shareView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshHeader() const
    {
        return refresh_;
    }
    [[nodiscard]] const std::shared_ptr<ui::InfiniteScrollFooter>& loadMoreFooter() const
    {
        return footer_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;

    // Overrides of imageButtonClickDelegate:
    void hiddenKeyBoard() override;
    void removeCommentEnter() override { commentEnter_ = false; }
    void recoveryHeaderUserInfoShow(const std::shared_ptr<ui::Label>& label) override;
    void headerOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person) override;
    void headerShowPictures(std::size_t index, const std::vector<ui::Rect>& rects,
        const std::shared_ptr<ui::Image>& shown) override;
    void headerOpenLink(const std::string& url) override;

    // Overrides of deleteTableViewCellDelegate:
    void deleteTableViewCell(const std::string& commentId) override;
    void recoveryCommentUserInfoShow(const std::shared_ptr<ui::Label>& label) override;
    void commentCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person) override;
    void commentCellOpenLink(const std::string& url) override { headerOpenLink(url); }

    // Overrides of recoveryUserInfoShowDelegate:
    void recoveryPreferUserInfoShow(const std::shared_ptr<ui::Label>& label) override;
    void preferCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person) override;

    // Overrides of getTableSwipeGestureDelegate:
    void getTableSwipeGesture(int direction) override;

    // Overrides of JTQuanToolBarDelegate and JTEmotionPadDelegate:
    void showEmotionPad() override;
    void HideEmotionPad() override;
    void sendText(const std::string& text) override;
    void inputEmotion(const std::string& key) override;
    void deleteWithEmotionPad() override;
    void sendMessageWithEmotionPad() override;

    // Overrides of ShareWorkCircleDelegate:
    void share(ShareWorkCircleView& sheet, int shareType) override;

    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void buildViews();
    void listenToModel();
    void observeKeyboard();
    void keyboardWillShow(double keyboardTop);
    void keyboardWillHide();
    void countsChanged(const std::string& comments, const std::string& likes);
    void setReply(const std::shared_ptr<EcircleMomentDelivery>& comment);
    void leaveReply();
    void restoreDraft(const WorkCircleDetailModel::Draft& draft);
    void placeBar(double bottom);
    void slideSheet(bool up);
    void openPerson(const std::string& blogger, const std::shared_ptr<EmployeeModel>& person);
    void keepHighlight(const std::shared_ptr<ui::Label>& label);
    void showAlert(const std::string& title, const std::string& message, const std::string& button);
    void postToWeChat(int shareType);
    [[nodiscard]] double viewHeight();
    [[nodiscard]] std::weak_ptr<DynamicDetailMainVC> weakSelf();

    std::shared_ptr<EcircleMoment> moment_;
    std::shared_ptr<notifyModel> notify_;
    std::shared_ptr<changeCommentToMomentListDelegate> delegate_;
    std::shared_ptr<WorkCircleDetailModel> model_;
    List shown_ = List::Comments;
    std::shared_ptr<EcircleMomentDelivery> replyTo_;
    std::string clickedCommentId_ = "-1";
    std::optional<long> repliedRow_;
    bool isReplytoComment_ = false;
    bool commentEnter_ = false;
    bool headerViewHigher_ = false;
    bool isSelf_ = false;
    bool padShown_ = false;
    double keyboardHeight_ = 0;
    double barBottom_ = 0;  // where the bar's bottom rests now, in the view

    std::shared_ptr<SwipeGesTableView> table_;
    std::shared_ptr<DynamicVC> header_;
    std::shared_ptr<JTQuanToolBar> bar_;
    std::shared_ptr<JTEmotionPad> pad_;
    std::shared_ptr<ui::RefreshHeader> refresh_;
    std::shared_ptr<ui::InfiniteScrollFooter> footer_;
    std::shared_ptr<ui::Button> shareBtn_;
    std::shared_ptr<ui::Button> shareBg_;
    std::shared_ptr<ShareWorkCircleView> shareView_;
    std::shared_ptr<ui::AlertView> deleteAlert_;
    std::weak_ptr<ui::Label> userLabel_;
};
