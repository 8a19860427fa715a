// A client of the stand-in's work-circle server for "the other side" of a scenario: it gets its
// token as the app does (the account server's digest challenge, then "rez_udud/oauth/token"),
// and sends the feed's names with "authorization", "gid" and "uid". Link OpenSSL::Crypto.
#pragma once

#include "tests/support/ApiClient.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace platformserver::test {

class WorkCircleClient {
public:
    WorkCircleClient(
        int port, std::string phone, std::string password, int64_t userId, int64_t corpId)
        : http_("127.0.0.1", port)
        , phone_(std::move(phone))
        , password_(std::move(password))
        , uid_(std::to_string(userId))
        , gid_(std::to_string(corpId))
    {
    }

    std::string token;

    // Answers the challenge and takes the token; false when no token came.
    bool fetchToken()
    {
        httplib::Headers headers;
        std::string path = "/rez_udud/oauth/token?gid=" + gid_ + "&cid=%28null%29&version=1.0-1";
        for (int attempt = 0; attempt < 3; ++attempt) {
            Answer a = toAnswer(
                http_.Post(path.c_str(), headers, httplib::Params { { "appkey", "241086357" } }));
            if (a.status == 200) {
                Json body = a.json();
                if (body["status"].asInt() != 1)
                    return false;
                token = body["access_token"].asString();
                return !token.empty();
            }
            std::string cookie = a.header("Set-Cookie");
            std::string nonce = a.header("Www-Authenticate");
            if (a.status != 401 || nonce.empty())
                return false;
            headers = { { "Cookie", cookie.substr(0, cookie.find(';')) },
                { "Authorization",
                    "user=\"" + phone_ + "\",response=\""
                        + base64(md5Hex(nonce + phone_ + base64(md5Hex(password_)))) + "\"" } };
        }
        return false;
    }

    // A read: `query` without gid and uid, which are added.
    Answer get(const std::string& name, const std::string& query = "")
    {
        std::string path = "/ecircle_sc/service/moment/" + name + "?gid=" + gid_ + "&uid=" + uid_
            + (query.empty() ? "" : "&" + query);
        return toAnswer(http_.Get(path.c_str(), { { "authorization", token } }));
    }
    // A write: `form` without gid and uid, which are added.
    Answer post(const std::string& name, httplib::Params form)
    {
        form.emplace("gid", gid_);
        form.emplace("uid", uid_);
        return toAnswer(http_.Post(
            ("/ecircle_sc/service/moment/" + name).c_str(), { { "authorization", token } }, form));
    }

    // The moments of the newest page, newest first.
    Json timeline(const std::string& paging = "since_id=0&max_id=0&page=1&rows=10")
    {
        return get("get_public_timeline.json", paging).json()["moments"];
    }
    // Publishes a text moment; true when the server took it.
    bool publish(const std::string& content, const std::string& img = "[]")
    {
        return post("create_moment.json", { { "content", content }, { "img", img } })
                   .json()["result"]
                   .asInt()
            == 1;
    }
    int64_t like(const std::string& momentId, const std::string& ownerId, bool like = true)
    {
        return post("like.json",
            { { "moment_id", momentId }, { "like", like ? "1" : "-1" }, { "owner_id", ownerId } })
            .json()["result"]
            .asInt();
    }
    int64_t comment(const std::string& momentId, const std::string& ownerId,
        const std::string& content, const std::string& fatherId = "0")
    {
        return post("create_comment.json",
            { { "moment_id", momentId }, { "owner_id", ownerId }, { "content", content },
                { "father_id", fatherId }, { "father_owner_id", "" } })
            .json()["result"]
            .asInt();
    }
    // Uploads JPEGs (bytes, width, height) in one batch as the app does, without
    // "authorization"; the "img" text of create_moment for them, or "" when the upload failed.
    std::string uploadPictures(const std::vector<std::tuple<std::string, int, int>>& jpegs)
    {
        httplib::MultipartFormDataItems parts;
        for (const auto& jpeg : jpegs)
            parts.push_back({ "jpg", std::get<0>(jpeg), "test", "image/jpeg" });
        Answer a = toAnswer(http_.Post("/pafs/rest/uploadservices/batchUpload", parts));
        const Json body = a.json();
        const Json& list = body["list"];
        if (a.status != 200 || list.size() != jpegs.size())
            return "";
        std::string img = "[";
        for (std::size_t i = 0; i < jpegs.size(); ++i) {
            char size[64];
            std::snprintf(size, sizeof size, "imageSize%f",
                double(std::get<2>(jpegs[i])) / double(std::get<1>(jpegs[i])));
            img += std::string(i ? "," : "") + R"({"small_link":")"
                + list[i]["small_link"].asString() + R"(","real_link":")"
                + list[i]["real_link"].asString() + R"(","imagesize":")" + size + "\"}";
        }
        return img + "]";
    }
    int64_t deleteMoment(const std::string& momentId)
    {
        return post("delete_moment.json", { { "moment_id", momentId } }).json()["result"].asInt();
    }

private:
    static std::string md5Hex(const std::string& text)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        static const char* kHex = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 15];
        }
        return out;
    }
    static std::string base64(const std::string& bytes)
    {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        out.resize(static_cast<size_t>(n));
        return out;
    }

    httplib::Client http_;
    std::string phone_, password_, uid_, gid_;
};

}  // namespace platformserver::test
