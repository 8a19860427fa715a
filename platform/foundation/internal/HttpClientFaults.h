// Fault points inside HttpClient's libcurl calls, so tests can make libcurl refuse a setting
// and check that the request fails instead of going out without it.
#pragma once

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
};

}  // namespace foundation::internal
