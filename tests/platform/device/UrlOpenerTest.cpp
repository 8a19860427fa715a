#include "platform/device/UrlOpener.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace device {
namespace {

struct UrlCase {
    const char* name;
    std::string url;
    bool opens;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.name;
}

class UrlOpenerTest : public ::testing::TestWithParam<UrlCase> { };

TEST_P(UrlOpenerTest, OpensOnlyWellFormedURLsOfKnownSchemes)
{
    const UrlCase& c = GetParam();
    UrlOpener opener;
    EXPECT_EQ(opener.canOpenURL(c.url), c.opens);
    EXPECT_TRUE(opener.openedURLs().empty()) << "canOpenURL records nothing";

    EXPECT_EQ(opener.openURL(c.url), c.opens);
    EXPECT_EQ(opener.openedURLs(),
        c.opens ? std::vector<std::string> { c.url } : std::vector<std::string> {});
    EXPECT_EQ(opener.refusedURLs(),
        c.opens ? std::vector<std::string> {} : std::vector<std::string> { c.url });
}

INSTANTIATE_TEST_SUITE_P(Accepted, UrlOpenerTest,
    ::testing::Values(UrlCase { "Http", "http://example.com", true },
        UrlCase { "HttpsWithPathAndQuery", "https://example.com:8443/a/b?c=d#e", true },
        UrlCase { "SchemeWithoutCase", "HTTPS://example.com/", true },
        UrlCase { "Tel", "tel:13800138000", true },
        UrlCase { "TelWithSlashes", "tel://13800138000", true },
        UrlCase { "TelWithEveryAllowedSign", "tel:+86 138-0013-8000,1*2#", true },
        UrlCase { "TelWithEncodedBlanks", "tel:138%200013%208000", true },
        UrlCase { "Sms", "sms://10086", true }, UrlCase { "Mailto", "mailto:a@b.cn", true },
        UrlCase { "MailtoWithSubjectAndBody",
            "mailto:zhang.san@mail.example.com?subject=%E4%BD%A0%E5%A5%BD&body=line%0D%0Atwo",
            true },
        UrlCase { "MailtoFieldNamesWithoutCase", "mailto:a@b.cn?Subject=x&BODY=y", true }),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Refused, UrlOpenerTest,
    ::testing::Values(UrlCase { "Empty", "", false }, UrlCase { "NoScheme", "example.com", false },
        UrlCase { "OtherScheme", "file:///etc/passwd", false },
        UrlCase { "ScriptScheme", "javascript:alert(1)", false },
        UrlCase { "AppScheme", "zuzuzeri://open", false },
        UrlCase { "HttpWithoutHost", "http://", false },
        UrlCase { "HttpWithoutSlashes", "http:example.com", false },
        UrlCase { "HttpWithBlank", "http://exa mple.com", false },
        UrlCase { "HttpWithLineBreak", "http://example.com/\r\nX: y", false },
        UrlCase { "TelEmpty", "tel:", false }, UrlCase { "TelWithoutDigits", "tel:+-*#", false },
        UrlCase { "TelWithLetters", "tel:1380013800a", false },
        UrlCase { "TelWithParameter", "tel:10086;phone-context=x", false },
        UrlCase { "TelWithEncodedLetter", "tel:10086%41", false },
        UrlCase { "TelWithBrokenEscape", "tel:10086%4", false },
        UrlCase { "SmsWithBody", "sms:10086?body=hi", false },
        UrlCase { "SmsWithEncodedLineBreak", "sms:10086%0A", false },
        UrlCase { "MailtoWithoutAt", "mailto:a.b.cn", false },
        UrlCase { "MailtoWithTwoAts", "mailto:a@b@c.cn", false },
        UrlCase { "MailtoWithoutLocalPart", "mailto:@b.cn", false },
        UrlCase { "MailtoWithoutDotInDomain", "mailto:a@localhost", false },
        UrlCase { "MailtoDomainEndsInDot", "mailto:a@b.", false },
        UrlCase { "MailtoTwoRecipients", "mailto:a@b.cn,c@d.cn", false },
        UrlCase { "MailtoEncodedControlInAddress", "mailto:a%0A@b.cn", false },
        UrlCase { "MailtoBlankInAddress", "mailto:a b@c.cn", false },
        UrlCase { "MailtoCc", "mailto:a@b.cn?cc=c@d.cn", false },
        UrlCase { "MailtoBcc", "mailto:a@b.cn?subject=x&bcc=c@d.cn", false },
        UrlCase { "MailtoMadeUpHeader", "mailto:a@b.cn?X-Mailer=evil", false },
        UrlCase {
            "MailtoHeaderInjectedInSubject", "mailto:a@b.cn?subject=hi%0D%0ABcc:%20c@d.cn", false },
        UrlCase { "MailtoNulInBody", "mailto:a@b.cn?body=a%00b", false },
        UrlCase { "MailtoBrokenEscape", "mailto:a@b.cn?subject=%zz", false },
        UrlCase { "RawControlCharacter", std::string("tel:100\x07", 8), false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace device
