// The signed-in IM user, one process-wide record set at login and read by the stanza builders
// and the parsers. Main thread only, like every other part of the IM library.
#pragma once

#include <memory>
#include <optional>
#include <string>

class NRIMPersonal {
public:
    // "#" followed by the IM application key.
    std::string appkey;
    std::string userName;
    std::string userPassword;
    // Absent until set; a present empty nickname counts as set where the rules say so.
    std::optional<std::string> nickName;
    std::string phoneNumber;

    // The application key without its leading "#".
    [[nodiscard]] std::string appid() const;

    // Created on first use; dropped at logout.
    [[nodiscard]] static std::shared_ptr<NRIMPersonal> shareInstance();
    static void releaseShareInstance();
};
