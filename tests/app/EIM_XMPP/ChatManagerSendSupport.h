// The send tests' fixture: a signed-in user with a peer and a group on the IM stand-in, local
// media files, the upload over http to the stand-in, and a recorder of each send's reports.
#pragma once

#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "tests/app/EIM_XMPP/ImSessionFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace imsend {

using namespace imsession;

struct Outcome {
    bool success;
    int code;
    bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << (o.success ? "ok " : "failed ") << o.code;
}

// What one send reported: its state outcomes and its progress values, in order. The blocks hold
// the lists themselves, so a report that comes after a failed assertion has ended the test body
// writes into lists that still exist.
struct SendReports {
    struct Lists {
        std::vector<Outcome> outcomes;
        std::vector<double> progress;
    };
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    std::vector<Outcome>& outcomes = lists->outcomes;
    std::vector<double>& progress = lists->progress;

    NRIMChatManager::NRIMMessageStateBlock state()
    {
        return [lists = lists](bool ok, NRIMError e, std::shared_ptr<MessageModel>) {
            lists->outcomes.push_back({ ok, e.code() });
        };
    }
    NRIMChatManager::NRIMMessageProgressBlock progressBlock()
    {
        return [lists = lists](
                   std::shared_ptr<MessageModel>, double f) { lists->progress.push_back(f); };
    }
};

inline foundation::Value nameList(std::vector<std::string> names)
{
    foundation::Array list;
    for (auto& n : names)
        list.push_back(foundation::Value(n));
    return foundation::Value(std::move(list));
}

class ChatManagerSendTest : public XMPPManagerSessionTest {
protected:
    void SetUp() override
    {
        XMPPManagerSessionTest::SetUp();
        ImMediaUploader::settings().scheme = "http";
        peer_ = "p" + user_;
        group_ = "g" + user_;
        ASSERT_TRUE(server().addUser({ peer_ + "#" + kKey, kPassword, "peer", "", "" }));
        ASSERT_TRUE(
            server().addGroup({ group_, kKey, "Group", node_, { peer_ + "#" + kKey }, {} }));
        dir_ = std::filesystem::temp_directory_path()
            / ("imsend-" + user_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        chat_ = NRIMChatManager::defaultManager();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        XMPPManagerSessionTest::TearDown();
        ImMediaUploader::settings() = {};
        chat_.reset();
        NRIMChatManager::releaseDefaultManager();
    }

    // The upload a send started has ended (its request is answered or refused) and its end
    // has been handled on the main queue.
    void uploadEnded()
    {
        ASSERT_TRUE(
            waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
        clock_->runUntilIdle();
    }

    // A file of `bytes` under the test folder: a PNG header first for picture names.
    std::string file(const std::string& name, std::size_t bytes)
    {
        std::string data(bytes, 'x');
        if (name.ends_with(".png")) {
            const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                'I', 'H', 'D', 'R', 0, 0, 0, 40, 0, 0, 0, 30 };
            data.replace(0, sizeof png, reinterpret_cast<const char*>(png), sizeof png);
        }
        auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << data;
        return path.string();
    }

    std::shared_ptr<MessageModel> record(std::int64_t chatType, std::int64_t fileType)
    {
        auto m = std::make_shared<MessageModel>();
        m->chatType = chatType;
        m->fileType = fileType;
        m->to = chatType == MessageModel::kChatGroup ? group_ : peer_;
        m->msg = "hello " + user_;
        return m;
    }

    // The message stanzas the server got that carry `text`, acknowledgements left out.
    std::size_t stanzasWith(const std::string& text) const
    {
        std::size_t n = 0;
        for (const auto& r : server().received())
            if (r.channel == "xmpp" && r.text.starts_with("<message")
                && r.text.find("urn:ravo:xmpp:receipts") == std::string::npos
                && r.text.find(text) != std::string::npos)
                ++n;
        return n;
    }

    bool serverGot(const std::string& text)
    {
        return server().waitForReceived(
            [&](const imserver::Received& r) {
                return r.channel == "xmpp" && r.text.find(text) != std::string::npos;
            },
            std::chrono::seconds(10));
    }

    // Advances the clock a second at a time, letting real I/O (uploads) finish in between,
    // until `done` or `seconds` have passed. Whether `done` came true.
    bool advanceUntil(const std::function<bool()>& done, double seconds)
    {
        for (double t = 0; t < seconds && !done(); ++t) {
            clock_->runFor(1);
            (void)waitUntil(done, 0.01);
        }
        return done();
    }

    void setNetwork(bool up)
    {
        foundation::Reachability::setStatusOverride(up ? foundation::NetworkStatus::ReachableViaWiFi
                                                       : foundation::NetworkStatus::NotReachable);
        clock_->runUntilIdle();
    }

    std::shared_ptr<NRIMChatManager> chat_;
    std::string peer_;
    std::string group_;
    std::filesystem::path dir_;
};

}  // namespace imsend
