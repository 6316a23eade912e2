#pragma once
// The main window's entries of data.ini, section 配置: window size, the service's base URL and
// the CA file that lets an operator trust a private or self-signed service, and the user name.
// The API key is not among them: it lives in the credential store (platform/secret_store.h).
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "core/ini_file.h"

namespace tarvo {

inline constexpr std::string_view kConfigSection = "配置";
inline constexpr std::string_view kHeightKey = "高度";
inline constexpr std::string_view kWidthKey = "宽度";
inline constexpr std::string_view kUserNameKey = "用户名";
inline constexpr std::string_view kBaseUrlKey = "服务地址";
inline constexpr std::string_view kCaFileKey = "CA文件";

// The service address built into the program (the build setting TARVO_DEFAULT_SERVICE_URL, set
// by whoever distributes the program for its service); "" when the build names none, and then
// data.ini has to.
std::string_view defaultBaseUrl();

inline constexpr int kMinimumHeight = 50;
inline constexpr int kMinimumWidth = 300;

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// [配置] 宽度 and 高度 as decimal text; a missing entry, a text that is no number, a height
// below 50 or a width below 300 gives the current value instead.
WindowSize storedWindowSize(const IniFile& dataIni, WindowSize current);
bool storeWindowSize(IniFile& dataIni, WindowSize size);

// [配置] 服务地址 without blanks around it and trailing "/", or the fallback when it is empty.
std::string storedBaseUrl(const IniFile& dataIni, std::string_view fallback = defaultBaseUrl());
// [配置] CA文件 ("" = the system's certificate store).
std::string storedCaFile(const IniFile& dataIni);

// Base URL and CA file of data.ini; user and key stay empty until the login.
AppSettings serviceSettings(const IniFile& dataIni);

// The address 官网, 忘记? and 注册 open: the base URL, or "" when it is empty or names this
// machine (a local test service such as tarvo-sim has no web pages to show).
std::string websiteAddress(std::string_view baseUrl);

}  // namespace tarvo
