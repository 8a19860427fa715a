/*
 * Answers GET requests for a small approval site, choosing the page by exact path and building its
 * HTML as one string in page(). The pages share one script, so ask() and window.approvalLog exist
 * on each of them. The first page needs a live access token and calls ask() from a button; the
 * foreign page calls it from a load listener. withBaseAddress() is separate from the pages: it
 * writes the server's own address into seeded text.
 */
#include "testservers/platform/internal/ApprovalPages.h"

#include <string_view>

namespace platformserver::internal {
namespace {

// The script all three pages share: the log, the answer to the app's "sendApproval", and ask().
constexpr std::string_view kPageScript = R"JS(
window.approvalLog = [];
function record(entry) { window.approvalLog.push(entry); }
if (window.OrbaltBridge) {
  OrbaltBridge.registerHandler('sendApproval', function (data) {
    record({ sendApproval: data });
    var shown = document.getElementById('approver');
    if (shown) shown.textContent = data.approvename + ' ' + data.approveid;
  });
}
function ask(form) {
  if (!window.OrbaltBridge) { record({ noBridge: true }); return; }
  OrbaltBridge.callHandler('addApproval', { form: form }, function (answer) {
    record({ answer: answer });
  });
}
)JS";

// `onLoad` lands in the same script element, after the shared functions, so it may call ask().
// That script runs in the head, before the body is parsed.
Reply page(std::string_view title, std::string_view body, std::string_view onLoad = {})
{
    Reply reply;
    reply.contentType = "text/html;charset=UTF-8";
    reply.body = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width\"><title>"
        + std::string(title) + "</title><script>" + std::string(kPageScript) + std::string(onLoad)
        + "</script></head><body style=\"margin:0;font-size:16px\">" + std::string(body)
        + "</body></html>";
    return reply;
}

std::string foreignAddress(const State& state)
{
    std::string base = state.baseUrl;
    if (auto at = base.find("127.0.0.1"); at != std::string::npos)
        base.replace(at, 9, "localhost");
    return base + "approval/foreign.html";
}

}  // namespace

std::string withBaseAddress(const State& state, std::string text)
{
    std::string base = state.baseUrl;
    // Text such as "{{BASE}}/ad" brings its own slash, so keeping this one would double it.
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string_view placeholder = kBaseAddressPlaceholder;
    // The search resumes behind the inserted address, so inserted text is not scanned again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + base.size()))
        text.replace(at, placeholder.size(), base);
    return text;
}

std::optional<Reply> approvalPage(State& state, const Request& r)
{
    if (r.method != "GET")
        return std::nullopt;
    std::lock_guard lock(state.mutex);
    if (r.path == "/approval/index.html") {
        const std::string* token = r.query("token");
        // Tokens are looked up by digest, so the raw value is not compared. A token whose expiry
        // equals the present moment no longer counts.
        auto row = token ? state.db->one("SELECT user_id FROM tokens WHERE access_token = ?1 AND "
                                         "revoked = 0 AND access_expires > ?2",
                       { State::tokenDigest(*token), state.now() })
                         : std::nullopt;
        auto user = row ? state.user(row->i("user_id")) : std::nullopt;
        if (!user) {
            Reply refused
                = page("请先登录", "<h2>请先登录</h2><p>登录已失效，请重新打开审批。</p>");
            refused.status = 401;
            return refused;
        }
        return page("审批",
            "<h2>请假申请</h2><p>申请人：" + user->s("name")
                + "</p><p>审批人：<span id=\"approver\">未选择</span></p>"
                  "<button id=\"pick\" style=\"display:block;width:100%;height:60px\" "
                  "onclick=\"ask('leave')\">选择审批人</button>"
                  "<p><a id=\"next\" href=\"/approval/next.html\">查看审批进度</a></p>"
                  "<p><a id=\"foreign\" href=\""
                + foreignAddress(state) + "\">其他网站</a></p>");
    }
    if (r.path == "/approval/next.html")
        return page("审批进度", "<h2>审批进度</h2><p>等待审批人处理。</p>");
    if (r.path == "/approval/foreign.html")
        return page("其他网站", "<h2>其他网站</h2><p>这个页面不属于审批应用。</p>",
            "window.addEventListener('load', function () { ask('foreign'); });");
    return std::nullopt;
}

}  // namespace platformserver::internal
