/*
 * Looks a request path up in a small constant table and, on an exact match, wraps that row's title
 * and body in a shared HTML frame as a ready reply.
 */
#include "testservers/platform/internal/WebPages.h"

#include <array>
#include <string>

namespace platformserver::internal {
namespace {

struct Page {
    std::string_view path;
    std::string_view title;
    std::string_view body;
};

constexpr std::array<Page, 4> kPages = { {
    { "/zoz_uz/QA/index.html", "常见问题",
        "<h2>如何登录？</h2><p>用手机号和密码登录，或用短信验证码登录。</p>"
        "<h2>如何加入企业？</h2><p>请企业管理员邀请你，或在“加入企业”中输入邀请码。</p>" },
    { "/webapp/QA/index.html", "随心议相关问题",
        "<h2>怎样发起会议？</h2><p>在首页点“随心议”，选择参会人后发起。</p>" },
    { "/webapp/UserPrivacy/index.html", "隐私政策",
        "<p>本应用只在提供服务所需的范围内使用你的信息。</p>" },
    { "/mobile/index.html", "掌上营业厅",
        "<h2>话费查询</h2><p>本月话费：0.00 元</p><h2>套餐办理</h2><p>暂无可办理的套餐。</p>" },
} };

}  // namespace

std::optional<Reply> webPage(std::string_view path)
{
    for (const Page& page : kPages) {
        // The whole path must match: "/mobile/" finds nothing, though "/mobile/index.html" does.
        if (page.path != path)
            continue;
        Reply reply;
        reply.contentType = "text/html;charset=UTF-8";
        // Title and body go in unescaped, so the table's text must already be valid HTML.
        reply.body = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width\"><title>"
            + std::string(page.title) + "</title></head><body><h1>" + std::string(page.title)
            + "</h1>" + std::string(page.body) + "</body></html>";
        return reply;
    }
    return std::nullopt;
}

}  // namespace platformserver::internal
