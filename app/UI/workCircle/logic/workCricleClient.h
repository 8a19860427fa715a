// The process-wide client of the work-circle server. Each request gets its own headers and
// time-out (nothing carries over from one request to the next): "authorization" is the stored
// work-circle token, read at each send; the batch upload carries none. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleTransport.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

class workCricleClient {
public:
    // The shared client, made on first use over the app's HTTP transport (or the one
    // installed with setTransport).
    [[nodiscard]] static std::shared_ptr<workCricleClient> shareWorkCrilcleClient();
    // Drops the shared client (logout, corp change); the next call makes a new one.
    static void releaseWorkCricleClient();
    // Logout and corp change: forgets the work-circle token and the account server's session
    // cookie, and releases both shared clients, so the next user sends neither.
    static void forgetSession();
    // Installs the transport later clients use (nullptr: the app's); releases the shared one.
    static void setTransport(std::shared_ptr<WorkCircleTransport> transport);

    // "GET" puts `parameters` in the query, "POST" in a form body.
    void send(const std::string& method, const std::string& url,
        const foundation::Dictionary& parameters, double timeoutSeconds,
        WorkCircleTransport::Completion done);
    // A multipart POST of `parts`, without "authorization".
    void upload(const std::string& url, std::vector<foundation::FormPart> parts,
        double timeoutSeconds, WorkCircleTransport::Completion done);

    [[nodiscard]] const std::shared_ptr<WorkCircleTransport>& transport() const
    {
        return transport_;
    }

private:
    std::shared_ptr<WorkCircleTransport> transport_;
};
