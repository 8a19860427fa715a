// What the SMTP stand-in's connections share: options, the TLS context, the script and the
// records, under one mutex.
#pragma once

#include "testservers/common/Listener.h"
#include "testservers/smtp/SmtpServer.h"

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace smtpserver {

struct SmtpServer::State {
    explicit State(Options options)
        : options(std::move(options))
    {
    }
    ~State()
    {
        if (tls)
            SSL_CTX_free(tls);
    }

    const Options options;
    SSL_CTX* tls = nullptr;
    std::unique_ptr<testservers::Listener> tlsListener;
    std::unique_ptr<testservers::Listener> starttlsListener;
    std::atomic<std::uint64_t> nextId { 1 };

    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    // Script.
    std::set<std::string> refusedRecipients;
    std::set<std::string> refusedSenders;
    std::optional<Step> failStep;
    std::map<std::string, std::string> oauthTokens;  // user -> bearer token
    // Records.
    std::vector<Transaction> transactions;
    std::vector<ConnectionRecord> connections;
};

}  // namespace smtpserver
