// Inline pictures of one message: one fetch per part, waiters queued, failures not retried,
// files named by hash and served only by the addresses written here.
#include "app/UI/Mail_Nav/model/MailInlinePictures.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks how the inline pictures of a message are fetched, stored and served, with the test itself
// playing the mail server. The message built here has an HTML part "1", a picture "2" with a
// content ID and a picture "3" without one. The fixture's fetch callback answers nothing: it notes
// the part in asked and parks the completion in pending, until finish delivers bytes or a failure.
// Replacements reach the recorder, which collects them in replaced. A test therefore calls show
// first, then finish, and can look at the state in between.
mail::ImapMessage messageWithPictures()
{
    mail::ImapMessage message;
    message.uid = 42;
    message.uidValidity = 7;
    message.mainPart.kind = mail::PartKind::Multipart;
    mail::Part html;
    html.partID = html.uniqueID = "1";
    html.mimeType = "text/html";
    mail::Part logo;
    logo.partID = logo.uniqueID = "2";
    logo.mimeType = "image/png";
    logo.contentID = "logo@x";
    logo.filename = "../../escape.png";  // hostile: never used for the file's name
    mail::Part photo;
    photo.partID = photo.uniqueID = "3";
    photo.mimeType = "image/png";
    message.mainPart.children = { html, logo, photo };
    return message;
}

// Real encoded bytes, because the code under test decodes pictures and drops what is no picture.
foundation::Data png(int w, int h)
{
    ui::Image image(w, h);
    return *image.encodePNG();
}

class MailInlinePicturesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and the test's name keep runs side by side out of each other's folder.
        // Whatever an earlier process with the same ID left is removed before the pictures object
        // is made.
        folder = std::filesystem::temp_directory_path()
            / ("mail-pictures-" + std::to_string(::getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        pictures = MailInlinePictures::create(key, messageWithPictures(), folder,
            [this](const mail::Part& part, MailInlinePictures::FetchDone done) {
                asked.push_back(part.partID);
                pending[part.partID].push_back(std::move(done));
            });
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Answers every completion waiting for the part; nullopt plays a failed fetch. For a part
    // nobody asked for, the lookup makes an empty list and nothing is called.
    void finish(const std::string& partID, std::optional<foundation::Data> bytes)
    {
        // The list is moved out and its entry erased before the first call, so a completion that
        // asks for the same part again adds to a new list and not to the one being walked.
        auto dones = std::move(pending[partID]);
        pending.erase(partID);
        for (auto& done : dones)
            done(bytes);
    }
    // Keeps order and duplicates, so a waiter answered twice or not at all shows up in replaced.
    MailInlinePictures::Replace recorder()
    {
        return [this](const std::string& url, const std::string& address) {
            replaced.emplace_back(url, address);
        };
    }
    std::string addressOf(const std::string& partID) const
    {
        mailbody::PictureKey k = key;
        k.partID = partID;
        return mailbody::pictureAddress(k);
    }

    // The 7 and 42 match uidValidity and uid of the message above. The part ID stays empty here;
    // addressOf fills it in on a copy.
    mailbody::PictureKey key { "bob@orbalt.test", "INBOX", 7, 42, "" };
    std::filesystem::path folder;
    std::shared_ptr<MailInlinePictures> pictures;
    std::vector<std::string> asked;
    std::map<std::string, std::vector<MailInlinePictures::FetchDone>> pending;
    std::vector<std::pair<std::string, std::string>> replaced;
};

TEST_F(MailInlinePicturesTest, OnePartIsFetchedOnceAndEveryWaiterIsAnswered)
{
    // The same address twice in one call and once more in a second call makes three waiters on one
    // fetch, hence the three equal pairs expected below.
    pictures->show({ "cid:logo@x", "cid:logo@x" }, recorder());
    pictures->show({ "cid:logo@x" }, recorder());
    EXPECT_EQ(asked, std::vector<std::string> { "2" });
    EXPECT_TRUE(replaced.empty());

    finish("2", png(4, 3));
    const std::string address = addressOf("2");
    EXPECT_EQ(replaced,
        (std::vector<std::pair<std::string, std::string>> {
            { "cid:logo@x", address }, { "cid:logo@x", address }, { "cid:logo@x", address } }));

    // Present now: the next page load is answered at once, without a fetch.
    replaced.clear();
    pictures->show({ "cid:logo@x" }, recorder());
    // asked was not cleared along with replaced, so a size of 1 still means the first fetch and no
    // second one.
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(pictures->fetchCount(), 1u);
}

TEST_F(MailInlinePicturesTest, AFailedPartIsNotAskedForAgain)
{
    pictures->show({ "cid:logo@x" }, recorder());
    finish("2", std::nullopt);
    pictures->show({ "cid:logo@x" }, recorder());
    EXPECT_EQ(asked, std::vector<std::string> { "2" });
    EXPECT_TRUE(replaced.empty());
    EXPECT_FALSE(std::filesystem::exists(folder
        / mailbody::pictureFileName({ key.account, key.folder, key.uidValidity, key.uid, "2" })));
}

TEST_F(MailInlinePicturesTest, AddressesOfNoPartAreSkipped)
{
    // A content ID that no part has, an ordinary web address, and part number 9 where the message
    // ends at 3.
    pictures->show({ "cid:unknown", "http://127.0.0.1/x.png", "x-mailcore-image:9" }, recorder());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(pictures->fetchCount(), 0u);
}

TEST_F(MailInlinePicturesTest, CidBytesStayAsTheyAreOthersBecomeThumbnails)
{
    const foundation::Data logoBytes = png(4, 3);
    pictures->show({ "cid:logo@x", "x-mailcore-image:3" }, recorder());
    finish("2", logoBytes);
    finish("3", png(1000, 800));
    ASSERT_EQ(replaced.size(), 2u);

    auto logo = pictures->pictureForAddress(addressOf("2"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(*logo, logoBytes);

    auto photo = pictures->pictureForAddress(addressOf("3"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(mailbody::pictureMimeType(*photo), "image/jpeg");
    auto decoded = ui::Image::decode(*photo);
    ASSERT_TRUE(decoded);
    // 1000 by 800 comes down to 500 by 400: both sides are halved and the 5 to 4 shape stays.
    EXPECT_EQ(decoded->pixelWidth(), 500);
    EXPECT_EQ(decoded->pixelHeight(), 400);

    // The files carry only the hashed names, inside the folder.
    auto names = foundation::FileManager::defaultManager().contentsOfDirectory(folder);
    ASSERT_TRUE(names.ok());
    std::vector<std::string> expected {
        mailbody::pictureFileName({ key.account, key.folder, key.uidValidity, key.uid, "2" }),
        mailbody::pictureFileName({ key.account, key.folder, key.uidValidity, key.uid, "3" })
    };
    // Which hashed name sorts first is not known beforehand, so the expected names are sorted to
    // match the listing. Comparing whole lists also catches a stray extra file.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names.value(), expected);
}

TEST_F(MailInlinePicturesTest, OnlyPicturesWrittenHereAreServed)
{
    pictures->show({ "cid:logo@x" }, recorder());
    finish("2", png(2, 2));
    EXPECT_TRUE(pictures->pictureForAddress(addressOf("2")));
    // The photo's address is well formed but nothing was written for it.
    EXPECT_EQ(pictures->pictureForAddress(addressOf("3")), std::nullopt);
    // Another message's picture under the same folder is not this screen's to show.
    mailbody::PictureKey other = key;
    // Differs from the stored picture in the UID alone, 43 for 42, so the address is well formed
    // and must be turned down for its message.
    other.uid = 43;
    other.partID = "2";
    EXPECT_EQ(pictures->pictureForAddress(mailbody::pictureAddress(other)), std::nullopt);
    EXPECT_EQ(pictures->pictureForAddress("file://" + (folder / "x.jpg").string()), std::nullopt);
}

TEST_F(MailInlinePicturesTest, BytesThatAreNoPictureReplaceNothing)
{
    pictures->show({ "x-mailcore-image:3" }, recorder());
    // The fetch itself succeeds here; it is the three bytes that cannot be decoded. Such a part
    // must leave the page's address as it was and store nothing to serve.
    finish("3", foundation::Data { 'n', 'o', 't' });
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(pictures->pictureForAddress(addressOf("3")), std::nullopt);
}

TEST_F(MailInlinePicturesTest, AnAnswerAfterTheScreenWentDoesNothing)
{
    pictures->show({ "cid:logo@x" }, recorder());
    // The completion is still parked in pending and outlives the object, so calling it must
    // neither touch the freed pictures nor reach the recorder.
    pictures.reset();
    finish("2", png(2, 2));
    EXPECT_TRUE(replaced.empty());
}

}  // namespace
