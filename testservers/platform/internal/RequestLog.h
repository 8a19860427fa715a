// The stand-in's log of the requests it received, for the tests and the control path. Secrets
// are masked before a request is kept, and the log is bounded by entries and by bytes, the
// oldest going first, so a long run or a hostile client cannot grow it without end.
// Thread-safe: connection threads add while tests read.
#pragma once

#include "testservers/common/BoundedLog.h"
#include "testservers/platform/PlatformServer.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace platformserver::internal {

// What stands in for a masked secret.
inline constexpr const char* kMasked = "***";

// Replaces the secrets in `record` with kMasked: the values of password, token, secret and
// SMS-code fields of the form and the query (the raw query too), the credentials of
// Authorization headers (their scheme stays readable), cookie values and the control token.
void maskSecrets(RecordedRequest& record);

// The memory a record holds, near enough to bound the log by.
[[nodiscard]] size_t recordBytes(const RecordedRequest& record);

class RequestLog {
public:
    RequestLog(size_t maxEntries, size_t maxBytes);
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Masks and keeps `record`, then drops the oldest records beyond either bound; the newest
    // record stays even when it alone is over the byte bound.
    void add(RecordedRequest record);
    [[nodiscard]] std::vector<RecordedRequest> list() const;
    void clear();
    [[nodiscard]] size_t bytes() const;

private:
    mutable std::mutex mutex_;
    testservers::BoundedLog<RecordedRequest> records_;  // guarded by mutex_
};

}  // namespace platformserver::internal
