// The chat image browser: every picture of one conversation whose file is in the
// conversation's picture folder, full screen, one per page, starting at the tapped one. A tap
// closes it into the tapped bubble, a long press offers forwarding and saving, and the album
// button opens a grid of all the pictures ("会话相册"). Main thread only.
//
// Callers present it without animation and call show() in the presentation's completion.
#pragma once

#include "app/common/JTContactSelector.h"
#include "app/common/RXBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MessageModel;

// Posted to forward a picture: userInfo "userInfoKey" (Array of JTContacter) and
// "messageContentKey" (a JTImageValue).
inline constexpr const char* kSendXmppImageWithContacterNtf = "SendXmppImageWithContacterNtf";

// A picture travelling inside a foundation::Value.
class JTImageValue : public foundation::Object {
public:
    explicit JTImageValue(std::shared_ptr<ui::Image> image)
        : image(std::move(image))
    {
    }
    std::shared_ptr<ui::Image> image;
};

// The pictures of a conversation's messages, as the browser loads them.
struct JTChatPictures {
    std::vector<std::shared_ptr<ui::Image>> images;  // message order
    long currentIndex = 0;  // the tapped picture, or the last loaded one before it
};
// Reads the picture (file type 1) of each message from `folder`, skipping files that are
// missing or do not decode and names that are not one plain file name (a name is peer data).
[[nodiscard]] JTChatPictures loadChatPictures(const std::string& folder,
    const std::vector<std::shared_ptr<MessageModel>>& messages,
    const std::string& currentImageName);
// <Documents>/usersCache/<user>/<corp>/IM_Cache/<session> of the signed-in user and corp (the
// installed JTCurrentUserProvider); nullopt when nobody is signed in or an id is no plain path
// component.
[[nodiscard]] std::optional<std::string> chatPictureFolder(const std::string& sessionID);

class JTImageBrowserCell : public ui::CollectionViewCell {
public:
    JTImageBrowserCell();
    [[nodiscard]] std::string className() const override { return "JTImageBrowserCell"; }
    void setImage(std::shared_ptr<ui::Image> image);
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollerView() const { return scroller_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    // Overrides of CollectionViewCell:
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    struct Zoom;
    std::shared_ptr<ui::ScrollView> scroller_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<Zoom> zoom_;
};

class JTImageBrowserVC : public RXBaseViewController,
                         public ui::CollectionViewDataSource,
                         public ui::CollectionViewDelegate {
public:
    // Loads the pictures of `messages` (the conversation's, in display order) from the
    // conversation's folder. `rectInSuperView` is the tapped bubble in window coordinates.
    [[nodiscard]] static std::shared_ptr<JTImageBrowserVC> create(const std::string& sessionID,
        const std::vector<std::shared_ptr<MessageModel>>& messages,
        const std::string& currentImageName, const ui::Rect& rectInSuperView);
    [[nodiscard]] std::string className() const override { return "JTImageBrowserVC"; }

    void loadImageAssetPath(const std::string& folder,
        const std::vector<std::shared_ptr<MessageModel>>& messages,
        const std::string& currentImageName);
    // Fades the browser in.
    void show();
    // Shrinks the pictures into the tapped bubble, fades and dismisses the browser.
    void hide();
    // The long-press actions.
    void forwardCurrentImage();
    void saveCurrentImage();
    void presentAlbum();

    [[nodiscard]] const std::vector<std::shared_ptr<ui::Image>>& imageArray() const
    {
        return images_;
    }
    [[nodiscard]] long currentIndex() const { return current_; }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collection_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& albumBtn() const { return albumBtn_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of CollectionViewDataSource:
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView&, ui::IndexPath) override;
    // Overrides of CollectionViewDelegate:
    void willDisplayCell(ui::CollectionView&, ui::CollectionViewCell&, ui::IndexPath p) override;
    void scrollViewDidScroll(ui::ScrollView& scroll) override;

private:
    void showActionMenu();
    void scrollToCurrent();
    [[nodiscard]] std::shared_ptr<ui::Image> currentImage() const;

    std::vector<std::shared_ptr<ui::Image>> images_;
    long current_ = 0;
    ui::Rect rectInSuperView_;
    std::shared_ptr<ui::CollectionView> collection_;
    std::shared_ptr<ui::Button> albumBtn_;
};

// The grid of a conversation's pictures ("会话相册"); `callback` gets the tapped picture's
// index, or −1 for "取消".
class JTImageAssetVC : public RXBaseViewController,
                       public ui::CollectionViewDataSource,
                       public ui::CollectionViewDelegate {
public:
    JTImageAssetVC(
        std::vector<std::shared_ptr<ui::Image>> images, std::function<void(long)> callback);
    [[nodiscard]] std::string className() const override { return "JTImageAssetVC"; }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& collectionView() const
    {
        return collection_;
    }

    // Overrides of RXBaseViewController: "取消" answers −1.
    void viewDidLoad() override;
    void leftBtnPressed() override;
    // Overrides of CollectionViewDataSource and CollectionViewDelegate:
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView&, ui::IndexPath) override;
    void didSelectItem(ui::CollectionView&, ui::IndexPath p) override;

private:
    std::vector<std::shared_ptr<ui::Image>> images_;
    std::function<void(long)> callback_;
    std::shared_ptr<ui::CollectionView> collection_;
};
