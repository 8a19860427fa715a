// A loopback HTTP server for the bad-answer tests: every method on a path answers from a table
// (200 with the path's JSON body, 404 elsewhere), and requests are counted per path.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class BadAnswerServer {
public:
    BadAnswerServer()
    {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++requests_[req.path];
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            res.status = 200;
            res.set_content(it->second, "application/json");
        };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        server_.Put(".*", answer);
        server_.Delete(".*", answer);
        // One request per connection, so stopping never waits out a kept-alive one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~BadAnswerServer()
    {
        server_.stop();
        thread_.join();
    }
    BadAnswerServer(const BadAnswerServer&) = delete;
    BadAnswerServer& operator=(const BadAnswerServer&) = delete;

    void serve(const std::string& path, std::string body)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(body);
    }
    [[nodiscard]] int requests(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(path);
        return it == requests_.end() ? 0 : it->second;
    }
    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> routes_;
    std::map<std::string, int> requests_;
};

}  // namespace testsupport
