// Texts the account screens share.
#pragma once

namespace mailhome {

inline constexpr const char* kNoNetwork = "网络连接失败，请检查网络设置";
inline constexpr const char* kOK = "确定";
inline constexpr const char* kWrongPassword = "账号密码错误";
inline constexpr const char* kLoginFailed = "登录失败";
inline constexpr const char* kLoginHint
    = "可能由如下原因造成：邮箱未开启IMAP服务，请开启服务后再登录，"
      "或需设置独立密码。更多问题可咨询邮箱服务提供商获取帮助";
inline constexpr const char* kOpeningSession = "正在建立邮件会话";

// A system alert without a title and with one "确定" button.
void showAlert(const char* title, const char* message);

}  // namespace mailhome
