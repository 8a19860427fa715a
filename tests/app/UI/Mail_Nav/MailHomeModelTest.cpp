// The account screens' rules without views: folder names, the provider table and its
// suffixes, and what the login makes of the two fields.
#include "app/UI/Mail_Nav/model/MailFolderNames.h"
#include "app/UI/Mail_Nav/model/MailLoginForm.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the rules beneath the account screens by calling plain functions on tables of cases, each
// row giving an input and the exact result wanted. Folder names are followed from the server's
// path to the shown name and the home's order, the provider table to its hosts and suffixes, and
// the login's two fields to a request or a problem. There is no fixture and no server, and each
// test builds its own cases. SCOPED_TRACE names the row, because a failed EXPECT does not end the
// loop.
TEST(MailFolderNamesTest, TheFiveWellKnownShortPathsAreTranslatedWholeOthersShownAsThemselves)
{
    struct Case {
        const char* shortPath;
        const char* shown;
    };
    const Case cases[] = {
        { "INBOX", "收件箱" },
        { "Sent Messages", "发件箱" },
        { "Drafts", "草稿箱" },
        { "Deleted Messages", "已删除" },
        { "Junk", "垃圾箱" },
        // Compared whole and in exact case.
        { "Sent", "Sent" },
        { "inbox", "inbox" },
        { "Junk E-mail", "Junk E-mail" },
        { "Archive/2025", "Archive/2025" },
        // A server's Chinese names arrive in modified UTF-7 and are shown decoded.
        { "&XfJT0ZAB-", "已发送" },
        { "&W6JiN41EZZk-", "客户资料" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortPath);
        EXPECT_EQ(mailfolders::displayName(c.shortPath), c.shown);
    }
}

TEST(MailFolderNamesTest, AFolderWithoutAShortPathIsNamedByItsPath)
{
    mail::ImapFolder f;
    // With only path set, the name is looked up by path, so "INBOX" is still translated.
    f.path = "INBOX";
    EXPECT_EQ(mailfolders::displayName(f), "收件箱");
    f.path = "INBOX/Sent Messages";
    // Once the short path is set, it decides. "INBOX/Sent Messages" as a whole is not a well-known
    // name, but "Sent Messages" is.
    f.pathWithDefaultNamespace = "Sent Messages";
    EXPECT_EQ(mailfolders::displayName(f), "发件箱");
}

// The home screen lists the special folders first, in one order, whatever order the server
// lists them in; the user's own folders follow in the server's order.
TEST(MailFolderNamesTest, TheHomeOrderPutsTheSpecialFoldersFirst)
{
    // Gives both path fields the same text and leaves the flags at 0, so a folder is special by
    // name unless a case passes a flag. The delimiter is a dot, which makes "Archive.Drafts" a
    // Drafts folder under Archive.
    auto folder = [](std::string path, int flags = 0) {
        mail::ImapFolder f;
        f.path = path;
        f.pathWithDefaultNamespace = path;
        f.flags = flags;
        f.delimiter = '.';
        return f;
    };
    struct Case {
        const char* name;
        std::vector<mail::ImapFolder> listed;
        std::vector<std::string> shown;
    };
    // The fixed order is inbox, sent, drafts, deleted, junk. In the first case Trash and Spam earn
    // their places by flag, while INBOX has none and is known by name. In the third,
    // "Archive.Drafts" is listed before "Drafts", yet "Drafts" takes the special place and the
    // other keeps its position ahead of Zeta. B staying before A shows that ordinary folders are
    // not sorted.
    const std::vector<Case> cases = {
        { "own folders listed first, special ones by flag",
            { folder("Projects"), folder("客户"), folder("Trash", mail::FolderFlagTrash),
                folder("Spam", mail::FolderFlagSpam), folder("Sent", mail::FolderFlagSentMail),
                folder("Drafts", mail::FolderFlagDrafts), folder("INBOX") },
            { "INBOX", "Sent", "Drafts", "Trash", "Spam", "Projects", "客户" } },
        { "special ones by name, without flags",
            { folder("Archive"), folder("Junk"), folder("Deleted Messages"),
                folder("Sent Messages"), folder("&g0l6P3ux-"), folder("INBOX") },
            { "INBOX", "Sent Messages", "&g0l6P3ux-", "Deleted Messages", "Junk", "Archive" } },
        { "a second folder of a name stays with the others",
            { folder("Archive.Drafts"), folder("Drafts"), folder("INBOX"), folder("Zeta"),
                folder("Alpha") },
            { "INBOX", "Drafts", "Archive.Drafts", "Zeta", "Alpha" } },
        { "no special folders", { folder("B"), folder("A") }, { "B", "A" } },
        { "none", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        // Collects the raw path and not the display name, so an encoded name must come through the
        // ordering unchanged.
        for (const mail::ImapFolder& f : mailfolders::homeOrder(c.listed))
            shown.push_back(f.path);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(MailProvidersTest, TheResourceHoldsFiveProvidersAndThirtyTwoRegionsOnTheOperatorsHosts)
{
    const MailProviderTable& t = mailproviders::table();
    std::vector<std::string> logos;
    for (const auto& p : t.providers)
        logos.push_back(p.logo);
    // The order matters as well as the names, because the provider screen is used by row number.
    EXPECT_EQ(logos, (std::vector<std::string> { "ravo", "pelmo", "QQ", "sina", "othermail" }));
    // Fatal, because the lines below index up to 4.
    ASSERT_EQ(t.providers.size(), 5u);
    EXPECT_EQ(t.providers[2].imapHost, "imap.qq.com");
    EXPECT_EQ(t.providers[2].smtpHost, "smtp.qq.com");
    EXPECT_EQ(t.providers[3].imapHost, "imap.sina.com");
    EXPECT_EQ(t.providers[3].smtpHost, "smtp.sina.com");
    // The last provider has no hosts of its own; for it the login works them out from the address.
    EXPECT_EQ(t.providers[4].imapHost, "");
    EXPECT_EQ(t.providers[4].smtpHost, "");
    EXPECT_EQ(t.providers[0].imapHost, t.operatorImapHost);
    EXPECT_EQ(t.operatorName, "Ravo");
    EXPECT_EQ(t.standardSuffix(), "@" + t.operatorDomain);

    const char* order[] = { "北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江",
        "上海", "江苏", "浙江", "江西", "福建", "安徽", "山东", "河南", "湖北", "湖南", "广东",
        "广西", "海南", "重庆", "四川", "贵州", "云南", "西藏", "陕西", "甘肃", "宁夏", "青海",
        "新疆", "深圳" };
    // Fatal, because the loop indexes order by the table's size and would run past its end if the
    // table were longer.
    ASSERT_EQ(t.regions.size(), std::size(order));
    std::vector<std::string> suffixes;
    for (std::size_t i = 0; i < t.regions.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const auto& r = t.regions[i];
        EXPECT_EQ(r.mailServerName, order[i]);
        EXPECT_EQ(r.imapHostName, t.operatorImapHost);
        EXPECT_EQ(r.smtpHostName, t.operatorSmtpHost);
        // The domain check that follows includes the dot before the operator's domain, so a domain
        // that merely ends in the same letters does not pass.
        ASSERT_TRUE(r.mailServerSuffix.starts_with("@"));
        // Every region's domain is one under the operator's own.
        EXPECT_TRUE(r.mailServerSuffix.ends_with("." + t.operatorDomain)) << r.mailServerSuffix;
        // Counted before this suffix is added, so 0 means that no earlier region has it.
        EXPECT_EQ(std::count(suffixes.begin(), suffixes.end(), r.mailServerSuffix), 0)
            << "two regions share " << r.mailServerSuffix;
        suffixes.push_back(r.mailServerSuffix);
    }
}

TEST(MailProvidersTest, AProviderRowsSuffixFollowsTheFirstImapDot)
{
    struct Case {
        const char* host;
        std::optional<std::string> suffix;
    };
    // The suffix is "@" and whatever follows the first "imap.". In "imap.imap.example.com" only
    // the first is dropped, leaving "@imap.example.com". In "mail.imap.example.com" the text
    // before it goes too, leaving "@example.com". A host without "imap." has no suffix at all,
    // which is not the same as an empty one.
    const Case cases[] = {
        { "imap.qq.com", "@qq.com" },
        { "imap.imap.example.com", "@imap.example.com" },
        { "mail.imap.example.com", "@example.com" },
        { "", std::nullopt },
        { "pop.qq.com", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(mailproviders::suffixForImapHost(c.host), c.suffix);
    }
}

TEST(MailProvidersTest, ATableWithoutProvidersParsesEmpty)
{
    // An object without the expected keys and a text that is not JSON both give empty lists, so a
    // caller can loop over the result either way.
    const MailProviderTable t = mailproviders::parse("{}");
    EXPECT_TRUE(t.providers.empty());
    EXPECT_TRUE(t.regions.empty());
    EXPECT_TRUE(mailproviders::parse("not json").providers.empty());
}

TEST(MailLoginFormTest, TheAddressCheckTakesLastLabelsOfTwoOrMoreLetters)
{
    struct Case {
        const char* address;
        bool valid;
    };
    // The last label must be letters only and at least two of them: "c" is too short, "c0m" holds
    // a digit, and "localhost" has no dot before it. Long endings such as "technology" pass. A
    // blank inside the address or a second @ fails it.
    const Case cases[] = {
        { "alice@orbalt.test", true },
        { "a.b+c_d%e-f@mail.example.museum", true },
        { "x@example.technology", true },
        { "x@example.c", false },
        { "x@example.c0m", false },
        { "alice@localhost", false },
        { "@example.com", false },
        { "alice example@example.com", false },
        { " alice@orbalt.test", false },  // the check sees trimmed text only
        { "alice@@orbalt.test", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(maillogin::validateEmail(c.address), c.valid);
    }
}

TEST(MailLoginFormTest, OnlyTheOperatorsDomainOrOneUnderItIsTheOperators)
{
    struct Case {
        const char* domain;
        bool operators;
    };
    // Letter case is ignored, and a longer domain must end in a dot and the operator's domain.
    // "bj.ravo.example" does, but "xravo.example" has no dot at that place, and
    // "ravo.example.evil.test" only begins with the name. ".ravo.example" fails because nothing
    // stands before its dot.
    const Case cases[] = {
        { "ravo.example", true },
        { "bj.ravo.example", true },
        { "RAVO.Example", true },
        { "a.b.ravo.example", true },
        { "xravo.example", false },
        { "ravo.example.evil.test", false },
        { "ravo.test", false },
        { ".ravo.example", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(maillogin::isOperatorDomain(c.domain, "ravo.example"), c.operators);
    }
    // An empty operator domain matches nothing, although every text ends with the empty text.
    EXPECT_FALSE(maillogin::isOperatorDomain("ravo.example", ""));
}

TEST(MailLoginFormTest, TheFieldsBecomeAnAccountRequest)
{
    const maillogin::OperatorHosts op { "imap.ravo.example", "smtp.ravo.example", "ravo.example" };
    // Without a suffix the user has to type a full address, which is checked, and the hosts come
    // from its domain.
    const maillogin::Preset other { "", "", std::nullopt };
    // With a suffix the user types only the part before the @, and the hosts are the preset's.
    const maillogin::Preset qq { "imap.qq.com", "smtp.qq.com", "@qq.com" };
    struct Case {
        const char* name;
        const char* address;
        const char* password;
        maillogin::Preset preset;
        maillogin::Problem problem;
        const char* wantAddress;
        const char* wantPassword;
        const char* imap;
        const char* smtp;
    };
    using P = maillogin::Problem;
    const Case cases[] = {
        { "plain", "alice@orbalt.test", "pw", other, P::None, "alice@orbalt.test", "pw",
            "imap.orbalt.test", "smtp.orbalt.test" },
        { "blanks around the address are trimmed, the password is sent as typed",
            " \talice@orbalt.test  ", "  pa ss\t", other, P::None, "alice@orbalt.test", "  pa ss\t",
            "imap.orbalt.test", "smtp.orbalt.test" },
        { "a three-part domain keeps its parts", "bob@mail.corp.example", "pw", other, P::None,
            "bob@mail.corp.example", "pw", "imap.mail.corp.example", "smtp.mail.corp.example" },
        { "the operator's domain", "li@ravo.example", "pw", other, P::None, "li@ravo.example", "pw",
            "imap.ravo.example", "smtp.ravo.example" },
        { "a regional domain under it", "li@bj.ravo.example", "pw", other, P::None,
            "li@bj.ravo.example", "pw", "imap.ravo.example", "smtp.ravo.example" },
        { "ravo before the @ only is not the operator's", "ravo@example.com", "pw", other, P::None,
            "ravo@example.com", "pw", "imap.example.com", "smtp.example.com" },
        { "a look-alike domain is not the operator's", "li@ravo.example.evil.test", "pw", other,
            P::None, "li@ravo.example.evil.test", "pw", "imap.ravo.example.evil.test",
            "smtp.ravo.example.evil.test" },
        { "a preset appends its suffix", " zhang ", "pw", qq, P::None, "zhang@qq.com", "pw",
            "imap.qq.com", "smtp.qq.com" },
        { "a preset does not check the address", "zhang@qq.com", "pw", qq, P::None,
            "zhang@qq.com@qq.com", "pw", "imap.qq.com", "smtp.qq.com" },
        { "empty address", "  ", "pw", other, P::Empty, "", "", "", "" },
        { "password of blanks", "alice@orbalt.test", " \t ", other, P::Empty, "", "", "", "" },
        { "empty with a preset", "", "pw", qq, P::Empty, "", "", "", "" },
        { "bad address", "alice@orbalt", "pw", other, P::BadAddress, "", "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = maillogin::makeRequest(c.address, c.password, c.preset, op);
        EXPECT_EQ(r.problem, c.problem);
        // These are compared for the failing rows too: a request with a problem leaves the
        // address, password and hosts empty.
        EXPECT_EQ(r.address, c.wantAddress);
        EXPECT_EQ(r.password, c.wantPassword);
        EXPECT_EQ(r.imapHost, c.imap);
        EXPECT_EQ(r.smtpHost, c.smtp);
    }
}

TEST(MailLoginFormTest, TrimmingTakesSpacesAndTabsButNotLineBreaks)
{
    // Only the ends are trimmed; the blank between a and b stays.
    EXPECT_EQ(maillogin::trimmed(" \t a b \t "), "a b");
    EXPECT_EQ(maillogin::trimmed("\na\n"), "\na\n");
    EXPECT_EQ(maillogin::trimmed(""), "");
    // Text made only of blanks trims to nothing, which is how an address of two blanks comes to be
    // reported as Empty above.
    EXPECT_EQ(maillogin::trimmed("   "), "");
}

}  // namespace
