// Business card, IM group and urgent letter routes of the stand-in. Cards are the caller's
// own only and are named by their mobile number; an urgent letter is read by its sender and
// recipients only, and each sender has a daily limit.
#include "testservers/platform/internal/CardRecognition.h"
#include "testservers/platform/internal/LetterReads.h"
#include "testservers/platform/internal/State.h"

#include <map>
#include <optional>
#include <string>

namespace platformserver::internal {
namespace {

// Compares the uid in the path with the signed-in user's id. Each card route calls it before it
// touches a file, a field or a row.
bool isSelf(const Request& r)
{
    return r.id("uid") == r.userId;
}

// Gives nullopt alike for an absent field, text that is not JSON and JSON that is not an array, so
// a caller has one failure to test. An empty array passes.
std::optional<wire::Json> parseList(const std::string* text)
{
    if (!text)
        return std::nullopt;
    auto list = wire::Json::parse(*text);
    if (!list || !list->isArray())
        return std::nullopt;
    return list;
}

// A letter's members are user ids written as texts of digits: ["10002","10003"].
bool allUserIdTexts(const wire::Json& list)
{
    for (const wire::Json& item : list.items()) {
        // The cap of 18 digits keeps the number within a signed 64-bit integer, whose largest
        // value has 19 digits. An empty text is refused here because the digit loop below would
        // accept it.
        if (!item.isString() || item.asString().empty() || item.asString().size() > 18)
            return false;
        for (char c : item.asString())
            if (c < '0' || c > '9')
                return false;
    }
    return true;
}

// Request keys of the card screens and the stored card's keys they fill.
const std::map<std::string, std::string>& cardFields()
{
    // Built on the first call and shared afterwards. The phone number and the two image links are
    // left out, so each route decides on them itself: confirm takes all three, while update takes
    // the number as new_phone and refuses the links as unknown fields.
    static const std::map<std::string, std::string> kFields { { "name", "name" },
        { "fix_phone", "fixPhone" }, { "duty", "duty" }, { "dept", "department" },
        { "corp", "corpName" }, { "addr", "corpAddress" }, { "fax", "fax" }, { "email", "email" },
        { "site", "officialSite" } };
    return kFields;
}

// The reasons a card is refused, in the user's words, so the screen can say which field.
constexpr const char* kPhoneMissing = "请填写手机号";
constexpr const char* kPhoneMalformed = "手机号格式不正确";

bool isBlank(const std::string& text)
{
    // An empty text has no character to find either, so it counts as blank too.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Why a new card with this name and number cannot be kept, or nullopt. A name of blanks is no
// name: the card screens send a blank for a field the photo did not give.
std::optional<std::string> missingCardFields(const std::string* name, const std::string* phone)
{
    const bool noName = !name || isBlank(*name);
    const bool noPhone = !phone || isBlank(*phone);
    // The case of both fields missing must come first, or the single checks below would name just
    // one of them. A name of two spaces with no phone gives the message for both.
    if (noName && noPhone)
        return "请填写姓名和手机号";
    if (noName)
        return "请填写姓名";
    if (noPhone)
        return kPhoneMissing;
    // The pointer can be followed here because a null phone has already returned through noPhone.
    if (!isPhone(*phone))
        return kPhoneMalformed;
    return std::nullopt;
}

std::optional<Row> cardByPhone(State& state, int64_t userId, const std::string& phone)
{
    // The number lies inside the JSON text of the fields column, so SQL cannot select on it and
    // the user's cards are parsed one by one until one matches. The row is moved out because the
    // query result it belongs to ends with this function.
    for (Row& c : state.db->query("SELECT * FROM cards WHERE user_id = ?1", { userId }))
        if (wire::Json::parse(c.s("fields")).value_or(wire::Json())["phone"].asString() == phone)
            return std::move(c);
    return std::nullopt;
}

void registerCards(Router& router, State* s)
{
    router.add(
        "POST", "bizCard/{uid}/upload", Auth::Required,
        [s](Request& r) {
            if (!isSelf(r))
                return Reply::forbidden("只能上传自己的名片");
            // The count is tested first because front() must not be called on an empty list.
            if (r.files.size() != 1 || r.files.front().name != "file"
                || r.files.front().content.empty() || !r.formFields.empty())
                return Reply::badRequest("Exactly one non-empty file part named file expected");
            // The photo is kept like a file-server upload, so its links can be fetched.
            std::string id = s->keepUpload(r.files.front().content);
            // The two links differ in their last part: an id of abc gives pafs/files/abc/original
            // and pafs/files/abc/small after the base address.
            std::string link = s->baseUrl + "pafs/files/" + id + "/";
            // The fields come from a QR code on the photo; without one they are all empty.
            wire::Json info = recogniseCardFields(r.files.front().content);
            info.set("img_big_link", link + "original");
            info.set("img_small_link", link + "small");
            return Reply::json(
                wire::Json(wire::Json::Object { { "status", "ok" }, { "info", std::move(info) } }));
        },
        Body::Multipart);
    router.add("POST", "bizCard/{uid}/confirm", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能保存自己的名片");
        const std::string* name = r.form("name");
        const std::string* phone = r.form("phone");
        // Passing this check means phone is not null, which the lookup below and its dereference
        // rely on.
        if (auto missing = missingCardFields(name, phone))
            return Reply::badRequest(*missing);
        if (cardByPhone(*s, r.userId, *phone))
            return Reply::error(400, "card_exists", "该号码的名片已存在");
        // The card is built in memory and inserted after the loop, so an unknown field refuses the
        // request with no row written.
        wire::Json card = wire::Json::object();
        for (const auto& [key, value] : r.formFields) {
            // Translates the request key to the stored one, for example fix_phone to fixPhone. The
            // iterator may be the end here, so it is followed only after the test in the last
            // branch but one.
            auto it = cardFields().find(key);
            if (key == "phone")
                card.set("phone", value);
            else if (key == "img_samll_link")  // the screens' own spelling of this key
                card.set("imgSmallLink", value);
            else if (key == "img_big_link")
                card.set("imgBigLink", value);
            else if (it != cardFields().end())
                card.set(it->second, value);
            else
                return Reply::badRequest("Unknown card field " + key);
        }
        card.set("createDate", std::to_string(s->now()));
        card.set("user_id", std::to_string(r.userId));
        s->db->exec("INSERT INTO cards (user_id, fields, confirmed) VALUES (?1, ?2, 1)",
            { r.userId, card.dump() });
        return Reply::json(wire::Json(wire::Json::Object { { "status", "ok" } }));
    });
    router.add("PUT", "bizCard/{uid}/update", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能修改自己的名片");
        const std::string* oldPhone = r.form("old_phone");
        // A request without old_phone gets the same not-found reply as a number that matches no
        // card.
        auto card = oldPhone ? cardByPhone(*s, r.userId, *oldPhone) : std::nullopt;
        if (!card)
            return Reply::notFound("名片不存在");
        // Starting from the stored fields keeps what the request does not send, such as createDate
        // and the image links.
        auto fields = wire::Json::parse(card->s("fields")).value_or(wire::Json::object());
        // Changes go to the local copy, so a refusal in any turn of the loop leaves the stored
        // card as it was, whatever the order of the fields.
        for (const auto& [key, value] : r.formFields) {
            auto it = cardFields().find(key);
            if (key == "old_phone")
                continue;
            if (key == "new_phone") {
                if (!isPhone(value))
                    return Reply::badRequest(isBlank(value) ? kPhoneMissing : kPhoneMalformed);
                // Sending the card's present number as new_phone is allowed; without the first
                // test the card would be found as its own duplicate.
                if (value != *oldPhone && cardByPhone(*s, r.userId, value))
                    return Reply::error(400, "card_exists", "该号码的名片已存在");
                fields.set("phone", value);
            } else if (it != cardFields().end()) {
                fields.set(it->second, value);
            } else {
                return Reply::badRequest("Unknown card field " + key);
            }
        }
        // The row is addressed by card_id, since the phone number is not a column and may just
        // have changed.
        s->db->exec("UPDATE cards SET fields = ?1 WHERE card_id = ?2",
            { fields.dump(), card->i("card_id") });
        return Reply::json(wire::Json(wire::Json::Object { { "status", "ok" } }));
    });
    router.add("DELETE", "bizCard/{uid}/delete", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能删除自己的名片");
        // The number comes from the query string here, whereas confirm and update read form
        // fields.
        const std::string* phone = r.query("phone");
        if (!phone || phone->empty())
            return Reply::badRequest("phone is required");
        // The lookup covers the caller's cards alone, so the card_id deleted below belongs to the
        // caller.
        auto card = cardByPhone(*s, r.userId, *phone);
        if (!card)
            return Reply::notFound("名片不存在");
        s->db->exec("DELETE FROM cards WHERE card_id = ?1", { card->i("card_id") });
        return Reply::json(wire::Json(wire::Json::Object { { "status", "ok" } }));
    });
    router.add("GET", "bizCard/{uid}/all", Auth::Required, [s](Request& r) {
        if (!isSelf(r))
            return Reply::forbidden("只能查看自己的名片");
        wire::Json cards = wire::Json::array();
        // A card whose stored text does not parse is listed as an empty object, so the list has
        // one entry for each row.
        for (const Row& c :
            s->db->query("SELECT * FROM cards WHERE user_id = ?1 ORDER BY card_id", { r.userId }))
            cards.push(wire::Json::parse(c.s("fields")).value_or(wire::Json::object()));
        return Reply::json(
            wire::Json(wire::Json::Object { { "status", "ok" }, { "bizCard", std::move(cards) } }));
    });
}

void registerGroupsAndLetters(Router& router, State* s)
{
    router.add("GET", "user/groups", Auth::Required, [s](Request& r) {
        wire::Json out = wire::Json::array();
        for (const Row& g :
            s->db->query("SELECT group_id FROM user_groups WHERE user_id = ?1 ORDER "
                         "BY rowid",
                { r.userId }))
            out.push(g.s("group_id"));
        return Reply::json(out);
    });
    router.add("POST", "groups/{gid}", Auth::Required, [s](Request& r) {
        if (r.param("gid").size() > 256)
            return Reply::badRequest("group id too long");
        // OR IGNORE turns a clash with a uniqueness rule of the table into no insertion, and the
        // reply is ok either way.
        s->db->exec(
            "INSERT OR IGNORE INTO user_groups VALUES (?1, ?2)", { r.userId, r.param("gid") });
        return Reply::ok();
    });
    router.add("DELETE", "groups/{gid}", Auth::Required, [s](Request& r) {
        s->db->exec("DELETE FROM user_groups WHERE user_id = ?1 AND group_id = ?2",
            { r.userId, r.param("gid") });
        // The count belongs to the latest statement, so it must be read before another one runs.
        // Zero means the user was not in that group.
        if (s->db->changes() == 0)
            return Reply::notFound("群不存在");
        return Reply::ok();
    });
    router.add("POST", "corps/{corp}/msgs/jimao", Auth::Required,
        memberOf(*s, "corp", [s](Request& r, int64_t corpId) {
            auto members = parseList(r.form("members"));
            const std::string* content = r.form("content");
            const std::string* module = r.form("module");
            // The size test is needed because allUserIdTexts finds nothing wrong with an empty
            // list.
            if (!members || members->size() == 0 || !allUserIdTexts(*members))
                return Reply::badRequest("members must be a non-empty JSON list of user-id texts");
            // The content is parsed just to prove that it is JSON; the text is stored as it was
            // sent.
            if (!content || !wire::Json::parse(*content) || !module)
                return Reply::badRequest("content (JSON text) and module are required");
            // The clock is read once, so the day that is counted and the day that is stored agree
            // even when midnight passes in between.
            int64_t now = s->now();
            // Counts by sender and day without regard to the corp, so letters sent in different
            // corps share one limit.
            auto sent
                = s->db->one("SELECT COUNT(*) AS n FROM letters WHERE sender_id = ?1 AND day = ?2",
                    { r.userId, dayOf(now) });
            // With a limit of 3, the third letter sees a count of 2 and goes out, and the fourth
            // sees 3 and is refused.
            if (sent && sent->i("n") >= s->options.urgentLettersPerDay)
                return Reply::error(400, "jimao_limit_exceed", "今日急件数量已达上限");
            // Letter ids are numbers on the wire; stored as their decimal text, the path's form.
            auto last = s->db->one("SELECT COALESCE(MAX(CAST(jid AS INTEGER)), 100000) AS n "
                                   "FROM letters WHERE jid GLOB '[0-9]*'");
            // One above the highest id so far: 100001 when no stored id begins with a digit,
            // 100008 after 100007.
            long long jid = (last ? last->i("n") : 100000) + 1;
            s->db->exec("INSERT INTO letters VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                { std::to_string(jid), corpId, r.userId, members->dump(), *content, *module, now,
                    dayOf(now) });
            return Reply::json(wire::Json(
                wire::Json::Object { { "jid", jid }, { "create_time", (long long)now } }));
        }));
    router.add(
        "GET", "msgs/jimao/{jid}", Auth::Required, [s](Request& r) { return readLetter(*s, r); });
}

}  // namespace

// The handlers keep the address of state, so it must outlive the router's use of them.
void registerWorkRoutes(Router& router, State& state)
{
    registerCards(router, &state);
    registerGroupsAndLetters(router, &state);
}

}  // namespace platformserver::internal
