// The description screen against the stand-in platform server: the comment format read
// (hostile content included), a save with two new pictures (uploaded before the comment that
// names their links), a refused save, cancelling an edit, and an empty description's editor.
#include "app/UI/tasks/JTDescriptionViewController.h"
#include "tests/app/UI/tasks/TaskDetailTestSupport.h"

#include "platform/device/Camera.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <fstream>

namespace {

using taskdetailtest::PostCounter;
using taskdetailtest::TaskDetailTest;
using tasklogictest::kTask;

// Follows a task's description from its stored form, a JSON list of text and image elements,
// through the screen that shows and edits it, and back to the server. The format test calls the
// converters directly; the others open the screen through the registered link, drive it with taps
// and typing, and then compare the screen, the posted notice and the requests the server recorded.
// Time moves on a test clock, so a check that nothing happened comes after the clock or the
// network has been let run.
TEST(JTDescriptionFormatTest, ReadingACommentKeepsTextsAndPicturesAndDropsTheRest)
{
    const std::string longText(10 * 1024, 'x');
    struct Case {
        const char* name;
        std::optional<std::string> comment;
        // No value means the comment as a whole is refused; an empty list means it was read and
        // held nothing to show. "[]" gives the second, an empty string the first.
        std::optional<std::vector<std::string>> items;  // texts as they are, pictures "#tag"
    };
    const Case cases[] = {
        { "text, no content, picture",
            R"j([{"type":"text","content":"a"},{"type":"text"},{"type":"image","content":"http://h/p.jpg?h=1&w=2"}])j",
            std::vector<std::string> { "a", "#http://h/p.jpg?h=1&w=2" } },
        { "no comment", std::nullopt, std::nullopt },
        { "empty", "", std::nullopt },
        { "not JSON", "描述<b>", std::nullopt },
        { "an object", R"j({"type":"text","content":"a"})j", std::nullopt },
        { "elements that are no objects", R"j(["a", 1])j", std::nullopt },
        { "empty list", "[]", std::vector<std::string> {} },
        { "hostile texts stay text",
            R"j([{"type":"text","content":"<script>alert(1)</script>%41\u202Eabc\uD83D\uDE00"}])j",
            std::vector<std::string> { "<script>alert(1)</script>%41\u202Eabc😀" } },
        { "hostile links stay tags",
            R"j([{"type":"image","content":"javascript:alert(1)"},{"type":"image","content":"file:///etc/passwd"}])j",
            std::vector<std::string> { "#javascript:alert(1)", "#file:///etc/passwd" } },
        { "a long text", R"j([{"type":"text","content":")j" + longText + R"j("}])j",
            std::vector<std::string> { longText } },
        { "a null content is dropped", R"j([{"type":"image","content":null}])j",
            std::vector<std::string> {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = JTDescriptionViewController::convertDataFromNet(c.comment);
        // This has to stop the test on a mismatch, since both optionals are dereferenced further
        // down.
        ASSERT_EQ(read.has_value(), c.items.has_value());
        if (!read)
            continue;
        std::vector<std::string> items;
        for (const auto& item : *read) {
            if (item.isString())
                items.push_back(item.string());
            else {
                // A picture read from a comment is a dictionary of type "net" whose tag is the
                // link, unchanged with its size query; a text is a plain string. The "#" keeps the
                // two apart once both are flattened to strings.
                EXPECT_EQ(item.dictionary().get("type").string(), "net");
                items.push_back("#" + item.dictionary().get("tag").string());
            }
        }
        EXPECT_EQ(items, *c.items);
    }
    // No content is written as an empty string, not as "[]", so an emptied description is stored
    // just like one that was never written.
    EXPECT_EQ(JTDescriptionViewController::commentFromContent({}), "");
}

class JTDescriptionViewControllerTest : public TaskDetailTest {
protected:
    void TearDown() override
    {
        // The shared camera outlives a single test and still points at the photo folder, so it is
        // reset before the folder is removed. The base class takes down the rest last.
        device::Camera::resetShared();
        std::filesystem::remove_all(photos_);
        TaskDetailTest::TearDown();
    }
    std::shared_ptr<JTDescriptionViewController> open(const std::shared_ptr<JTTaskInfo>& task)
    {
        // The screen is made by the link other screens use, so the registration is tested along
        // with it. The cast fails if the link yields another kind of controller.
        auto link = TaskDetailLinks::shared().description;
        EXPECT_TRUE(link);
        screen_ = std::dynamic_pointer_cast<JTDescriptionViewController>(link(task));
        EXPECT_TRUE(screen_);
        push(screen_);
        return screen_;
    }
    // The camera switched on over two pictures of different sizes.
    void cameraWithTwoPictures()
    {
        std::filesystem::create_directories(photos_);
        int n = 0;
        // The sizes differ in both width and height, so each link can later be matched to its
        // picture and a swap of the two measures would show.
        for (auto [w, h] : { std::pair { 40, 30 }, std::pair { 24, 48 } }) {
            auto png = ui::Image(w, h).encodePNG();
            ASSERT_TRUE(png);
            std::ofstream out(photos_ / ("p" + std::to_string(++n) + ".png"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(png->data()), static_cast<long>(png->size()));
        }
        auto camera = device::Camera::shared();
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
        camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        camera->setCaptureFolder(photos_);
    }
    void takePhoto()
    {
        // Taking a picture is only the tap; the clock then runs half a second so that the editor
        // has the picture before the next step types or confirms.
        ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btn4Photo()));
        clock_->runFor(0.5);
    }
    void type(const std::string& text)
    {
        // Typed text goes to the window, not to a given view, so the tap must first put the focus
        // in the editor.
        ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->contentView()));
        ASSERT_TRUE(ui::drive::typeText(*window, text));
    }
    std::string serverComment()
    {
        // Asks the server in another member's session, so the answer is what was really stored and
        // not the app's own copy.
        auto answer = li().get(std::string("tasks/") + kTask);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json()["comment"].asString();
    }

    // The process number keeps test runs going on at the same time out of each other's folder.
    std::filesystem::path photos_
        = std::filesystem::temp_directory_path() / ("orbalt-desc-" + std::to_string(::getpid()));
    std::shared_ptr<JTDescriptionViewController> screen_;
};

TEST_F(JTDescriptionViewControllerTest, TwoNewPicturesAreUploadedBeforeTheCommentThatNamesThem)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    ASSERT_TRUE(task->comment.empty());
    cameraWithTwoPictures();
    // Has to listen before the save starts, or the notice could be missed.
    PostCounter saved(taskntf::kDescriptionDidSave);
    open(task);
    // No description: the editor at once, without the navigation bar.
    ASSERT_TRUE(screen_->isEmpty());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(screen_->descriptionView()->editable());

    type("场地：");
    takePhoto();
    type("背景板");
    takePhoto();
    ASSERT_EQ(screen_->descriptionView()->additionImageSet().size(), 2u);
    // Drops the traffic of opening the screen, so the positions below count only the requests of
    // the save.
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btnEnsure()));
    ASSERT_TRUE(wait([&] { return saved.count > 0; }));
    ASSERT_TRUE(networkSettled());

    // Both uploads come before the task update, which names what they answered.
    const auto all = server_->recordedRequests();
    std::vector<std::size_t> uploads;
    std::optional<std::size_t> update;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // An upload is known by the file it carries, whatever its path. The positions are gathered
        // in rising order, so comparing the last one with the update covers both.
        if (!all[i].files.empty())
            uploads.push_back(i);
        if (all[i].method == "PUT" && all[i].path.ends_with(std::string("tasks/") + kTask))
            update = i;
    }
    ASSERT_EQ(uploads.size(), 2u);
    ASSERT_TRUE(update);
    EXPECT_LT(uploads.back(), *update);
    const std::string comment = field(all[*update], "comment");
    const auto list = foundation::Json::parse(comment);
    ASSERT_TRUE(list.isArray()) << comment;
    std::vector<std::string> texts;
    std::vector<std::string> links;
    for (const auto& element : list.array()) {
        const auto& item = element.dictionary();
        if (item.get("type").string() == "image")
            links.push_back(item.get("content").string());
        else
            texts.push_back(item.get("content").string());
    }
    ASSERT_EQ(links.size(), 2u);
    EXPECT_NE(links[0], links[1]);
    EXPECT_TRUE(links[0].starts_with("http")) << links[0];
    // The first picture is 40 wide and 30 high, hence h=30 and w=40, each with six decimals.
    // Finding it in links[0] also shows that the links keep the order in which the pictures were
    // taken.
    EXPECT_NE(links[0].find("?h=30.000000&w=40.000000"), std::string::npos) << links[0];
    EXPECT_NE(links[1].find("?h=48.000000&w=24.000000"), std::string::npos) << links[1];
    // Each text comes back with the line break that parts it from the picture after it.
    EXPECT_EQ(texts, (std::vector<std::string> { "场地：\n", "背景板\n" }));

    EXPECT_EQ(saved.count, 1);
    // The notice, the server's copy and the comment sent must be one and the same string.
    EXPECT_EQ(saved.last.userInfo.get(taskntf::kContentKey).string(), serverComment());
    EXPECT_EQ(serverComment(), comment);
    // The editor's pictures now name their links; the screen went back to the discussion.
    EXPECT_TRUE(screen_->descriptionView()->additionImageSet().empty());
    EXPECT_NE(nav->topViewController(), screen_);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(JTDescriptionViewControllerTest, ARefusedSaveShowsTheFailureAndKeepsTheEdits)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    PostCounter saved(taskntf::kDescriptionDidSave);
    open(task);
    type("新的描述");
    // Refuses one update only; the second confirm further down gets through.
    server_->refuseNextRequests("PUT", std::string("tasks/") + kTask);
    ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btnEnsure()));
    ASSERT_TRUE(wait([&] { return toast() == "上传描述失败"; }));
    // Lets everything pending finish, so that a late notice or a screen change would show up in
    // the checks below.
    clock_->runUntilIdle();
    EXPECT_EQ(saved.count, 0);
    EXPECT_EQ(nav->topViewController(), screen_);
    EXPECT_EQ(screen_->descriptionView()->document().plainText(), "新的描述");
    // The editor must take touches again, or the user could not confirm a second time.
    EXPECT_TRUE(screen_->descriptionView()->isUserInteractionEnabled());
    EXPECT_EQ(serverComment(), "");

    // Confirming again, once the toast has gone, stores it.
    clock_->runFor(2);
    ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btnEnsure()));
    ASSERT_TRUE(wait([&] { return saved.count > 0; }));
    ASSERT_TRUE(networkSettled());
    EXPECT_EQ(saved.count, 1);
    EXPECT_NE(serverComment().find("新的描述"), std::string::npos);
}

TEST_F(JTDescriptionViewControllerTest, CancellingAnEditShowsTheDescriptionAsBefore)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    // Set on the app's own record only; the screen reads it from there and the server knows
    // nothing of it.
    task->comment = R"([{"type":"text","content":"原来的描述"}])";
    open(task);
    ASSERT_FALSE(screen_->isEmpty());
    EXPECT_FALSE(screen_->descriptionView()->editable());
    EXPECT_EQ(screen_->descriptionView()->frame(), screen_->descViewOrgFrame());

    // Editing happens on a second controller pushed over this one, yet the view that turns
    // editable is still reached through the first screen.
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    clock_->runUntilIdle();
    ASSERT_TRUE(screen_->editingScreen());
    EXPECT_EQ(nav->topViewController(), screen_->editingScreen());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(screen_->descriptionView()->editable());
    // The caret stands at the end of the existing text, so the typed characters are appended.
    type("改了");
    EXPECT_EQ(screen_->descriptionView()->document().plainText(), "原来的描述改了");

    ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btnCancel()));
    clock_->runUntilIdle();
    EXPECT_EQ(nav->topViewController(), screen_);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(screen_->descriptionView()->editable());
    // Cancelling has to undo the text as well as the editable state and the frame, because the
    // same view was edited in place.
    EXPECT_EQ(screen_->descriptionView()->document().plainText(), "原来的描述");
    EXPECT_EQ(screen_->descriptionView()->frame(), screen_->descViewOrgFrame());
    EXPECT_TRUE(requests("PUT", std::string("tasks/") + kTask).empty());
}

TEST_F(JTDescriptionViewControllerTest, CancellingAnEmptyDescriptionReturnsToTheDiscussion)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    open(task);
    // With no description there is nothing to go back to showing, so cancelling leaves the screen
    // altogether.
    ASSERT_TRUE(ui::drive::tap(*screen_->descriptionView()->btnCancel()));
    clock_->runFor(1);
    EXPECT_NE(nav->topViewController(), screen_);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(JTDescriptionViewControllerTest, HostileContentIsShownAsTextAndOnlyWebLinksAreFetched)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    const std::string web = server_->baseUrl() + "desc-probe.png";
    const std::string markup = "<img src=x onerror=alert(1)>%41\u202E😀";
    task->comment = foundation::Json::write(
        foundation::Value(foundation::Array {
            foundation::Value(foundation::Dictionary {
                { "type", foundation::Value("text") }, { "content", foundation::Value(markup) } }),
            foundation::Value(foundation::Dictionary { { "type", foundation::Value("image") },
                { "content", foundation::Value("file:///etc/passwd?h=1&w=1") } }),
            foundation::Value(foundation::Dictionary { { "type", foundation::Value("image") },
                { "content", foundation::Value("javascript:alert(1)") } }),
            foundation::Value(foundation::Dictionary { { "type", foundation::Value("image") },
                { "content", foundation::Value(web + "?h=0&w=0") } }),
        }))
                        .value_or("");
    server_->clearRecordedRequests();
    open(task);
    // Waiting for the web link's request shows that picture loading has begun; only then does the
    // absence of other requests mean something.
    ASSERT_TRUE(wait([&] {
        for (const auto& r : server_->recordedRequests())
            if (r.path.ends_with("desc-probe.png"))
                return true;
        return false;
    }));
    clock_->runUntilIdle();
    for (const auto& r : server_->recordedRequests())
        EXPECT_TRUE(r.path.ends_with("desc-probe.png") || r.path.find("tasks") != std::string::npos)
            << r.method << " " << r.path;
    auto view = screen_->descriptionView();
    ASSERT_EQ(view->document().pictures().size(), 3u);
    // The probe address yields no picture either, so all three stay in the document without an
    // image and none is dropped.
    for (const auto& [at, picture] : view->document().pictures())
        EXPECT_FALSE(picture->image);
    // Nothing lost: the document reads back as it came.
    const auto content = view->content();
    // Four elements come back as six: the text, the three pictures at 1, 3 and 5, and an item
    // between each two pictures.
    ASSERT_EQ(content.size(), 6u);
    EXPECT_EQ(content[0].dictionary().get("content").string(), markup + "\n");
    EXPECT_EQ(content[1].dictionary().get("content").string(), "file:///etc/passwd?h=1&w=1");
    EXPECT_EQ(content[3].dictionary().get("content").string(), "javascript:alert(1)");
    EXPECT_EQ(content[5].dictionary().get("content").string(), web + "?h=0&w=0");
    // The last link says h=0 and w=0. A height scaled by their ratio would be 0/0, which is not a
    // number and would spoil the whole layout.
    EXPECT_TRUE(std::isfinite(view->contentHeight()));
}

}  // namespace
