// Feeds arbitrary bytes to the work circle's answer parser as every answer type reads them:
// whatever it keeps must hold decimal ids and web links only.
#include "app/UI/workCircle/logic/FindingdataAnalysis.h"

#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// An id passes as text of one or more ASCII digits with no limit on length, so "007" passes while
// "-1" and "1 " abort.
void checkId(const std::string& id)
{
    // The empty test is needed because find_first_not_of also returns npos for an empty string,
    // which would then pass as an id.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        std::abort();
}

void checkMoment(const EcircleMoment& moment)
{
    checkId(moment.moment_id);
    // Nine pictures pass, a tenth aborts.
    if (moment.pictures().size() > 9)
        std::abort();
    for (const imageModel& picture : moment.pictures()) {
        if (!FindingdataAnalysis::isWebLink(picture.real_link)
            || !FindingdataAnalysis::isWebLink(picture.small_link))
            std::abort();
    }
    if (!moment.userInfo)
        std::abort();
    // Both ids are checked on entries of either list, so a like with an empty comment_id aborts
    // just as a comment would.
    for (const auto* list : { &moment.comments, &moment.likes }) {
        for (const auto& entry : *list) {
            checkId(entry->comment_id);
            checkId(entry->like_id);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    foundation::Value answer = foundation::Json::parse(text);
    // Each member goes to all four parsers whatever its key, so a parser also meets shapes meant
    // for another.
    for (const char* key : { "moments", "comments", "Likers", "notifyList" }) {
        // An answer that is not a dictionary is passed whole, which lets a bare top-level array
        // reach the parsers.
        const foundation::Value& member = answer.isDictionary() ? answer[key] : answer;
        // A refused member is an accepted outcome; only what a parser returns is checked.
        if (auto moments = FindingdataAnalysis::analysisWithResponseArray(member)) {
            for (const auto& m : *moments)
                checkMoment(*m);
        }
        if (auto moments = FindingdataAnalysis::analysisPersonCircle(member)) {
            for (const auto& m : *moments)
                checkMoment(*m);
        }
        if (auto entries = FindingdataAnalysis::analysisCommentWithResponseArray(member)) {
            for (const auto& e : *entries) {
                checkId(e->comment_id);
                checkId(e->like_id);
            }
        }
        if (auto notes = FindingdataAnalysis::analysisNotify(member)) {
            for (const auto& n : *notes) {
                // A notification may come without a moment; when it has one, only the moment's id
                // is checked.
                if (n->moment)
                    checkId(n->moment->moment_id);
            }
        }
    }
    // The picture text itself, as one "img".
    (void)FindingdataAnalysis::analysisImageWithImgStr(foundation::Value(std::string(text)));
    return 0;
}
