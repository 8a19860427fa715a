// One preset of the operator's mail: the name its row shows, the address suffix the login
// screen appends (beginning with "@") and the two hosts.
#pragma once

#include <string>
#include <utility>

class JTMailServerObject {
public:
    JTMailServerObject() = default;
    JTMailServerObject(std::string serverName, std::string serverSuffix, std::string imapHost,
        std::string smtpHost)
        : mailServerName(std::move(serverName))
        , mailServerSuffix(std::move(serverSuffix))
        , imapHostName(std::move(imapHost))
        , smtpHostName(std::move(smtpHost))
    {
    }

    std::string mailServerName;
    std::string mailServerSuffix;
    std::string imapHostName;
    std::string smtpHostName;

    bool operator==(const JTMailServerObject&) const = default;
};
