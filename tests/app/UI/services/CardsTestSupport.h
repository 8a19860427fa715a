// The business-card screens driven against the stand-in platform server as 10001 in corp 1001
// (the contacts' fixture), with the device camera switched on over a folder holding one photo
// (tests/support/CardPhoto.h: a white card, optionally with a QR code whose text the stand-in
// reads as the card's fields).
#pragma once

#include "app/UI/services/PXPhotoManageView.h"
#include "app/api/JTPlatformAPI.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"
#include "tests/support/CardPhoto.h"

#include "platform/device/Camera.h"
#include "platform/ui/Image.h"

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace cardstest {

using testsupport::makeCardPhoto;

class CardsUiTest : public contactsuitest::ContactsUiTest {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        device::Camera::resetShared();
        photos_ = home_.path() / "camera";
        std::filesystem::create_directories(photos_);
    }
    void TearDown() override
    {
        device::Camera::resetShared();
        ContactsUiTest::TearDown();
    }

    // The camera on, access granted, taking `photo` (written as a JPEG) next.
    void cameraTakes(const std::shared_ptr<ui::Image>& photo)
    {
        std::filesystem::remove_all(photos_);
        std::filesystem::create_directories(photos_);
        auto bytes = photo->encodeJPEG(0.92);
        ASSERT_TRUE(bytes);
        writeFile(photos_ / "photo.jpg", std::string(bytes->begin(), bytes->end()));
        auto camera = device::Camera::shared();
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
        camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        camera->setCaptureFolder(photos_);
    }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The bytes the stand-in serves at one of its own links.
    [[nodiscard]] std::string fetch(const std::string& link) const
    {
        httplib::Client files("127.0.0.1", server_->port());
        const std::string base = server_->baseUrl();
        if (link.compare(0, base.size(), base) != 0) {
            ADD_FAILURE() << link << " is not the stand-in's";
            return {};
        }
        auto answer = files.Get(("/" + link.substr(base.size())).c_str());
        return answer && answer->status == 200 ? answer->body : std::string();
    }
    // Sends the app's requests through `proxy` from now on.
    static void routeThrough(std::uint16_t port)
    {
        auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
        set->platformUrl = "http://127.0.0.1:" + std::to_string(port) + "/rizi_za/v1/";
        JTPlatformAPI::setPlatformUrl(set);
    }

    std::filesystem::path photos_;
};

}  // namespace cardstest
