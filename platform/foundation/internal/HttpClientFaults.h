// Fault points inside HttpClient's libcurl calls, so tests can make libcurl refuse a setting
// and check that the request fails instead of going out without it; and a watch on the reads
// of form files, so tests can check where and how often a file body is read; and a count of
// the I/O thread's idle waits, so tests can check that an idle client sleeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace foundation::internal {

class HttpClientTestApi {
public:
    // Every curl_easy_setopt of `option`, named as in curl.h ("CURLOPT_PROTOCOLS_STR"), fails
    // until the faults are cleared. Process-wide.
    static void failOption(std::string option);
    // curl_multi_init fails, so a client that has not started yet cannot start.
    static void failMultiInit();
    static void clearFaults();

    // Consulted by the client.
    [[nodiscard]] static bool optionFails(std::string_view option);
    [[nodiscard]] static bool multiInitFails();

    // (file path, offset, bytes) of one read of a form part's file.
    using FileReadObserver
        = std::function<void(std::string_view path, std::uint64_t offset, std::size_t bytes)>;
    // Called on the thread that reads, for every read of a form part's file, until replaced;
    // nullptr stops it. Process-wide. Keep it short: it runs inside the transfer.
    static void observeFileReads(FileReadObserver observer);
    // For the client: reports one read to the observer, if any.
    static void fileWasRead(std::string_view path, std::uint64_t offset, std::size_t bytes);

    // For the client: its I/O thread starts a wait with no transfer open.
    static void ioThreadWaitsIdle();
    // How many such waits every client's I/O thread has started. Process-wide.
    [[nodiscard]] static std::uint64_t idleWaitCount();
};

}  // namespace foundation::internal
