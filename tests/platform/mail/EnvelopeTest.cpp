/*
 * Runs a table of raw messages through envelopeFor and compares the sender, the recipient list and
 * the data to transmit with literal expectations. The cases pin how Bcc addresses stay in the
 * recipient list while their header field leaves the data, and that the rest of the text comes
 * through byte for byte, line ends included.
 */
#include "platform/mail/internal/Envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail::internal {
namespace {

struct Case {
    const char* name;
    const char* message;
    // Bare address without display name or angle brackets; empty when the message has no From
    // field, which still yields recipients and data.
    const char* from;
    // Compared in order: To, then Cc, then Bcc, wherever the fields stand. FoldedBccLeavesWhole
    // has BCC above To, yet alice comes before dave and erin. A repeated address keeps its first
    // place only.
    std::vector<std::string> recipients;
    // When Bcc was the only recipient field, a To line with an empty group closes the header,
    // ending as the message's own lines do: a bare \n in BareLineEndsKept.
    const char* data;
};

TEST(EnvelopeTest, SenderRecipientsAndDataAsSent)
{
    const Case cases[] = {
        { "BccLeavesTheDataButNotTheEnvelope",
            "From: Bob <bob@orbalt.test>\r\nTo: alice@orbalt.test\r\nCc: Carol "
            "<carol@orbalt.test>\r\nBcc: dave@orbalt.test\r\nSubject: hi\r\n\r\nbody\r\n",
            "bob@orbalt.test", { "alice@orbalt.test", "carol@orbalt.test", "dave@orbalt.test" },
            "From: Bob <bob@orbalt.test>\r\nTo: alice@orbalt.test\r\nCc: Carol "
            "<carol@orbalt.test>\r\nSubject: hi\r\n\r\nbody\r\n" },
        { "FoldedBccLeavesWhole",
            "From: bob@orbalt.test\r\nBCC: dave@orbalt.test,\r\n  erin@orbalt.test\r\nTo: "
            "alice@orbalt.test\r\n\r\nx\r\n",
            "bob@orbalt.test", { "alice@orbalt.test", "dave@orbalt.test", "erin@orbalt.test" },
            "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\n\r\nx\r\n" },
        { "OnlyBccGetsUndisclosedRecipients",
            "From: bob@orbalt.test\r\nBcc: dave@orbalt.test\r\nSubject: s\r\n\r\nx\r\n",
            "bob@orbalt.test", { "dave@orbalt.test" },
            "From: bob@orbalt.test\r\nSubject: s\r\nTo: Undisclosed recipients:;\r\n\r\nx\r\n" },
        { "DuplicatesOnceInOrder",
            "From: bob@orbalt.test\r\nTo: a@orbalt.test, b@orbalt.test\r\nCc: a@orbalt.test\r\n"
            "Bcc: b@orbalt.test\r\n\r\n",
            "bob@orbalt.test", { "a@orbalt.test", "b@orbalt.test" },
            "From: bob@orbalt.test\r\nTo: a@orbalt.test, b@orbalt.test\r\nCc: "
            "a@orbalt.test\r\n\r\n" },
        { "GroupMembersAreRecipients",
            "From: bob@orbalt.test\r\nTo: team: a@orbalt.test, b@orbalt.test;\r\n\r\nx\r\n",
            "bob@orbalt.test", { "a@orbalt.test", "b@orbalt.test" },
            "From: bob@orbalt.test\r\nTo: team: a@orbalt.test, b@orbalt.test;\r\n\r\nx\r\n" },
        { "NoSender", "To: alice@orbalt.test\r\n\r\nx\r\n", "", { "alice@orbalt.test" },
            "To: alice@orbalt.test\r\n\r\nx\r\n" },
        { "BareLineEndsKept", "From: bob@orbalt.test\nBcc: d@orbalt.test\n\nx\n", "bob@orbalt.test",
            { "d@orbalt.test" }, "From: bob@orbalt.test\nTo: Undisclosed recipients:;\n\nx\n" },
        { "BccInTheBodyStays",
            "From: bob@orbalt.test\r\nTo: a@orbalt.test\r\n\r\nBcc: not a header\r\n",
            "bob@orbalt.test", { "a@orbalt.test" },
            "From: bob@orbalt.test\r\nTo: a@orbalt.test\r\n\r\nBcc: not a header\r\n" },
    };
    for (const Case& c : cases) {
        // All cases share the checks below, so the name tells which one failed.
        SCOPED_TRACE(c.name);
        const Envelope e = envelopeFor(c.message);
        EXPECT_EQ(e.from, c.from);
        EXPECT_EQ(e.recipients, c.recipients);
        EXPECT_EQ(e.data, c.data);
    }
}

}  // namespace
}  // namespace mail::internal
