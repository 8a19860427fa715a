// A loopback HTTP server for picture downloads: each path answers a status and bytes from a
// table, counts its requests, and may be held (the answer waits until released). Header-only;
// a test binary that includes it links cpp-httplib.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace testsupport {

class ImageServer {
public:
    ImageServer()
    {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            ++requests_[req.path];
            // Bounded, so a test that forgets to release still ends.
            changed_.wait_for(
                lock, std::chrono::seconds(10), [&] { return !held_.count(req.path); });
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.status;
            res.set_content(it->second.body, "application/octet-stream");
        });
        // One answer per connection: a connection the client keeps open would hold the stop in
        // the destructor until its keep-alive time ran out, a second per test in real time.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the listen loop runs would be lost.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~ImageServer()
    {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    void serve(const std::string& path, std::string body, int status = 200)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = Route { status, std::move(body) };
    }
    void hold(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void release(const std::string& path)
    {
        {
            std::lock_guard lock(mutex_);
            held_.erase(path);
        }
        changed_.notify_all();
    }
    [[nodiscard]] int requests(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(path);
        return it == requests_.end() ? 0 : it->second;
    }
    [[nodiscard]] int totalRequests()
    {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, n] : requests_)
            total += n;
        return total;
    }
    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    struct Route {
        int status = 200;
        std::string body;
    };

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> requests_;
    std::set<std::string> held_;
};

}  // namespace testsupport
