// IQ handling of the IM stand-in server outside the group service: the custom account IQs
// (user record, nickname, phone, password), registration, user search, friend silence, push
// subscription and unread counts, and the roster with its `phone` attribute. Custom IQs answer
// with the request's id, except the push subscription, whose answer always carries "wc3yN-45".
#include "testservers/im/internal/Hub.h"
#include "testservers/im/internal/Session.h"

#include <cstdlib>

namespace imserver::internal {

namespace {

// XEP-0055 search value "user%#key": % stands for any run of characters.
bool likeMatch(const std::string& pattern, const std::string& text)
{
    // Greedy matching with one point of return: `star` is the last % seen and `mark` the text
    // position its run currently ends at. Going back to the last % is enough, since an earlier one
    // has already matched as short a run as it could.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Mismatch: let the last % take one more character and try again behind it. With "a%c"
            // and "abcc", % first takes "b", the pattern ends one character early, and % then
            // takes "bc", which matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up; trailing % signs may stand for nothing, any other remainder is a
    // mismatch.
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

std::string formValue(const Element& form, const std::string& var)
{
    // The first field with this name counts. A missing field and an empty value both give "", so
    // callers treat them alike.
    for (const Element& f : form.children)
        if (f.name == "field" && f.attrOr("var") == var)
            return f.childText("value");
    return {};
}

bool isUpperHex(const std::string& s)
{
    // Without this the loop would pass an empty string, and a push subscription without a token
    // would be accepted.
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

}  // namespace

// Sorts a request by its addressee first and its payload second: whatever goes to the group
// service is handled there, even with a roster or register query inside. The handlers use users_
// without locking, while handleRegistration() takes mutex_ for the same map, so the caller must
// hold mutex_.
void Hub::handleIq(const std::shared_ptr<Session>& s, Element& iq)
{
    const std::string type = iq.attrOr("type");
    if (type == "result" || type == "error")
        return;  // answers to server pushes; nothing waits for them
    const std::string to = iq.attrOr("to");
    std::string host = to.substr(to.find('@') == std::string::npos ? 0 : to.find('@') + 1);
    host = host.substr(0, host.find('/'));
    if (canon(host) == canon(groupService())) {
        const Element* q = iq.firstChild();
        if (q && q->name == "query" && q->ns == "createroom")
            handleCreateRoom(s, iq);
        else
            handleGroupIq(s, iq);
        return;
    }
    if (iq.child("query", "jabber:iq:roster")) {
        handleRosterIq(s, iq);
        return;
    }
    if (iq.child("query", "jabber:iq:register")) {
        // Registration is refused on this path; handleRegistration() is a separate entry that
        // handleIq() does not call.
        reply(s, iq, iqError(iq, 405, "cancel", "not-allowed"));
        return;
    }
    handleAccountIq(s, iq);
}

// A chain of cases by the first child's namespace, each of which replies and returns. A known
// namespace with the wrong type matches no case and falls to the end, so a "get" for
// jabber:iq:name is answered 503.
void Hub::handleAccountIq(const std::shared_ptr<Session>& s, const Element& iq)
{
    User& me = users_[s->node()];
    const Element* first = iq.firstChild();
    // Empty when there is no child, so a case that compares it with a fixed namespace can use
    // `first` without a null check.
    const std::string childNs = first ? first->ns : std::string();
    const std::string type = iq.attrOr("type");

    if (childNs == "jabber:iq:userinfo" && type == "get") {
        // Own record without text, another user's record with "u#key" as text.
        std::string who = first->text.empty() ? s->node() : canon(first->text);
        auto it = users_.find(who);
        if (it == users_.end()) {
            reply(s, iq, iqError(iq, 404, "cancel", "item-not-found"));
            return;
        }
        Element answer = iqResult(iq);
        Element& q = answer.add("query", "jabber:iq:userinfo");
        q.addText("username", it->second.node);
        q.addText("name", it->second.name);
        q.addText("email", it->second.email);
        q.addText("phone", it->second.phone);
        reply(s, iq, answer);
        return;
    }
    if (childNs == "jabber:iq:name" && type == "set") {
        std::string name = first->childText("name");
        // The limit counts bytes, not characters, so a name in a multi-byte script reaches it
        // sooner.
        if (name.empty() || name.size() > 256) {
            reply(s, iq, iqError(iq, 406, "modify", "not-acceptable"));
            return;
        }
        me.name = name;
        reply(s, iq, iqResult(iq));
        return;
    }
    if (childNs == "jabber:iq:userphone" && type == "set") {
        std::string phone = first->childText("phone");
        bool taken = false;
        // The user's own record is passed over, so sending the present number again is no
        // conflict.
        for (const auto& [node, u] : users_)
            taken = taken || (node != me.node && !phone.empty() && u.phone == phone);
        // Without the form this is the first step: it tells whether the number is free and stores
        // nothing. The check for a taken number runs in both steps, so one that someone else took
        // in between is still refused.
        const Element* form = first->child("p", ns::kData);
        if (phone.empty() || taken) {
            reply(s, iq, iqError(iq, 409, "cancel", "conflict"));
            return;
        }
        if (form) {
            // Second step: any code the client was sent confirms; an empty one does not.
            if (formValue(*form, "phonecode").empty()) {
                reply(s, iq, iqError(iq, 406, "modify", "not-acceptable"));
                return;
            }
            me.phone = phone;
        }
        reply(s, iq, iqResult(iq));
        return;
    }
    if (childNs == "jabber:iq:changepassword" && type == "set") {
        std::string oldPassword = first->childText("oldPassword");
        std::string newPassword = first->childText("newPassword");
        // An empty new password and a wrong old one get the same 401, and the stored password
        // stays as it was.
        if (newPassword.empty() || !checkPasswordLocked(me, oldPassword)) {
            reply(s, iq, iqError(iq, 401, "auth", "not-authorized"));
            return;
        }
        setPasswordLocked(me, newPassword);
        reply(s, iq, iqResult(iq));
        return;
    }
    if (childNs == "jabber:iq:search" && canon(iq.attrOr("to")) == canon("search." + domain())) {
        const Element* form = first->child("x", ns::kData);
        // The value comes from the data form, or from a plain `search` child when there is no
        // form. It is put through canon() because the keys of users_ have that form.
        std::string pattern = canon(form ? formValue(*form, "search") : first->childText("search"));
        Element answer = iqResult(iq);
        Element& x = answer.add("query", "jabber:iq:search").add("x", ns::kData);
        x.setAttr("type", "result");
        Element& ft = x.add("field");
        ft.setAttr("var", "FORM_TYPE").setAttr("type", "hidden");
        ft.addText("value", "jabber:iq:search");
        Element& reported = x.add("reported");
        for (const char* var : { "jid", "Username", "Name", "Email" })
            reported.add("field").setAttr("var", var).setAttr("type", "text-single");
        for (const auto& [node, u] : users_) {
            // An empty pattern finds nobody rather than everybody; "%" alone lists all users.
            // "ali%#k1" finds "alice#k1" but not "alice#k2".
            if (pattern.empty() || !likeMatch(pattern, node))
                continue;
            Element& item = x.add("item");
            auto field = [&](const char* var, const std::string& value) {
                item.add("field").setAttr("var", var).addText("value", value);
            };
            field("jid", bareJid(node));
            field("Username", node);
            field("Name", u.name);
            field("Email", u.email);
        }
        reply(s, iq, answer);
        return;
    }
    if (childNs == "http://jabber.org/protocol/pushsilence" && type == "set") {
        const Element* item = first->child("item");
        std::string peer = item ? nodeOf(item->attrOr("jid"), domain()) : std::string();
        std::string silent = item ? item->attrOr("silent") : std::string();
        // A missing item leaves `silent` empty and is refused here too.
        if (!users_.count(peer) || (silent != "1" && silent != "0")) {
            reply(s, iq, iqError(iq, 400, "modify", "bad-request"));
            return;
        }
        std::string jid = bareJid(peer);
        // Removing before adding keeps the list free of duplicates when a friend is silenced
        // twice, and makes lifting a silence that was not set succeed.
        std::erase(me.silencedFriends, jid);
        if (silent == "1")
            me.silencedFriends.push_back(jid);
        reply(s, iq, iqResult(iq));
        return;
    }
    if (childNs == "jabber:iq:silence" && type == "get") {
        Element answer = iqResult(iq);
        Element& q = answer.add("query", "jabber:iq:silence");
        for (const auto& jid : me.silencedFriends)
            q.add("item").setAttr("jid", jid);
        reply(s, iq, answer);
        return;
    }
    // Only the start and end of the namespace are compared, so the host between them may be
    // anything.
    if (first && first->name == "x" && childNs.starts_with("http://")
        && childNs.ends_with("/xep/ravo/pushnotification")
        && canon(iq.attrOr("to")) == canon("ravo.pushnotification." + domain())) {
        const Element* body = first->child("body");
        std::string action = body ? body->childText("action") : std::string();
        if (action == "quit") {
            me.pushToken.clear();
            // Quitting is answered with the request's own id; the fixed id below is for the other
            // actions, refusals included.
            reply(s, iq, iqResult(iq));
            return;
        }
        // The client matches the subscription answer by this fixed id, not by its request's.
        Element request = iq;
        // Set on a copy: the answer is built from the copy, while reply() still gets the request
        // as it came.
        request.setAttr("id", "wc3yN-45");
        std::string token = body ? body->childText("token") : std::string();
        if (action != "set-token" || !isUpperHex(token)) {
            reply(s, iq, iqError(request, 400, "modify", "bad-request"));
            return;
        }
        me.pushToken = token;
        reply(s, iq, iqResult(request));
        return;
    }
    if (first && first->name == "request" && childNs == ns::kReceipts && type == "set") {
        std::string opt = first->attrOr("opt");
        if (opt == "open")
            me.pushOpen = true;
        else if (opt == "close")
            me.pushOpen = false;
        else if (opt == "set")
            me.unread = std::atoi(first->attrOr("num", "0").c_str());
        // An unknown `opt` also gets here and is answered with success, with nothing changed.
        reply(s, iq, iqResult(iq));
        return;
    }
    if (first && first->name == "request" && childNs == ns::kServerReceipts) {
        reply(s, iq, iqResult(iq));  // receipts are always on here
        return;
    }
    // A get or set must get some answer or the client would wait for it; other types are dropped
    // silently.
    if (type == "get" || type == "set")
        reply(s, iq, iqError(iq, 503, "cancel", "service-unavailable"));
}

// Handles a roster "get" by listing the items and treats every other type as a change. handleIq()
// has checked that the query child exists, so `q` is not null.
void Hub::handleRosterIq(const std::shared_ptr<Session>& s, const Element& iq)
{
    User& me = users_[s->node()];
    const Element* q = iq.child("query", "jabber:iq:roster");
    if (iq.attrOr("type") == "get") {
        Element answer = iqResult(iq);
        Element& out = answer.add("query", "jabber:iq:roster");
        for (const auto& [jid, item] : me.roster) {
            Element& it = out.add("item");
            it.setAttr("jid", jid).setAttr("subscription", item.subscription);
            if (!item.name.empty())
                it.setAttr("name", item.name);
            if (!item.ask.empty())
                it.setAttr("ask", item.ask);
            // The phone is looked up in the contact's account at each request, so a changed number
            // shows at the next fetch. A contact without an account here still gets the attribute,
            // empty.
            auto u = users_.find(nodeOf(jid, domain()));
            it.setAttr("phone", u == users_.end() ? std::string() : u->second.phone);
        }
        reply(s, iq, answer);
        return;
    }
    const Element* item = q->child("item");
    if (!item || item->attrOr("jid").empty()) {
        reply(s, iq, iqError(iq, 400, "modify", "bad-request"));
        return;
    }
    std::string jid = item->attrOr("jid");
    jid = jid.substr(0, jid.find('/'));
    if (item->attrOr("subscription") == "remove") {
        if (!me.roster.erase(jid)) {
            reply(s, iq, iqError(iq, 404, "cancel", "item-not-found"));
            return;
        }
        // The stored item is already erased, so the push is made from a fresh one that carries
        // just the address and "remove".
        RosterItem gone;
        gone.jid = jid;
        gone.subscription = "remove";
        reply(s, iq, iqResult(iq));
        rosterPush(s->node(), gone);
        return;
    }
    // Adds the item or updates the one there. The name is overwritten, so a request without one
    // clears it, while subscription and ask stay as they were: a client's request for another
    // subscription state is ignored.
    RosterItem& r = me.roster[jid];
    r.jid = jid;
    r.name = item->attrOr("name");
    reply(s, iq, iqResult(iq));
    rosterPush(s->node(), r);
}

// Takes mutex_ itself, unlike the handlers above, and so must not be called from them. It answers
// through s->send() rather than reply(). The checks run in a fixed order: confirmation of an
// existing account, account taken, phone taken, missing code, malformed data.
void Hub::handleRegistration(const std::shared_ptr<Session>& s, const Element& iq)
{
    std::lock_guard lock(mutex_);
    const Element* q = iq.child("query", "jabber:iq:register");
    if (iq.attrOr("type") == "get") {
        Element answer = iqResult(iq);
        Element& out = answer.add("query", "jabber:iq:register");
        out.add("username");
        out.add("password");
        out.add("name");
        s->send(serialize(answer));
        return;
    }
    // The client may name the user alone and give the key as `appid`.
    std::string username = q->childText("username");
    const std::string appid = q->childText("appid");
    // "alice" with appid "k1" becomes "alice#k1"; a name that already holds a # keeps its own key.
    if (username.find('#') == std::string::npos && !appid.empty())
        username += "#" + appid;
    std::string node = canon(username);
    std::string password = q->childText("password");
    std::string phone = q->childText("phone");
    const Element* form = q->child("p", ns::kData);
    // The phone code of an account just registered with this phone and password confirms it.
    // The stand-in's code is the last four digits of the phone number.
    if (auto it = users_.find(node); form && it != users_.end() && !phone.empty()
        && it->second.phone == phone && checkPasswordLocked(it->second, password)) {
        // This case must come before the check for a taken account, which would answer a
        // confirmation with "1005". With a wrong password the request does fall through to that
        // answer.
        const std::string code = formValue(*form, "phonecode");
        // For phone 5550001234 the code is 1234. The length is tested first because substr() would
        // throw on a shorter number.
        const bool right = phone.size() >= 4 && code == phone.substr(phone.size() - 4);
        s->send(serialize(right ? iqResult(iq) : iqError(iq, 406, "modify", "not-acceptable")));
        return;
    }
    // The client reads the reason from the error's child texts: "1005" account taken,
    // "1004" phone taken.
    auto refuse = [&](const char* code) {
        Element answer = iqError(iq, 409, "cancel", "conflict", code);
        s->send(serialize(answer));
    };
    if (users_.count(node)) {
        refuse("1005");
        return;
    }
    for (const auto& [n, u] : users_) {
        // Empty numbers are not compared, so several accounts can exist without a phone.
        if (!phone.empty() && u.phone == phone) {
            refuse("1004");
            return;
        }
    }
    // For an account that does not exist yet the code only has to be non-empty; its value is not
    // compared.
    if (form && formValue(*form, "phonecode").empty()) {
        s->send(serialize(iqError(iq, 406, "modify", "not-acceptable")));
        return;
    }
    // An address reads node@domain/resource, so either character inside the node would make it
    // split in the wrong place.
    if (node.empty() || password.empty() || node.find('@') != std::string::npos
        || node.find('/') != std::string::npos) {
        s->send(serialize(iqError(iq, 406, "modify", "not-acceptable")));
        return;
    }
    UserAccount setup { node, password, q->childText("name"), phone, {} };
    // addUserLocked() can still refuse, so the answer follows its result.
    bool added = addUserLocked(setup);
    s->send(serialize(added ? iqResult(iq) : iqError(iq, 406, "modify", "not-acceptable")));
}

}  // namespace imserver::internal
