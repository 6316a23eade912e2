/*
 * Turns the text entries of one data.ini section into values the window and the service client can
 * use, and writes the window size back. Nothing is cached here: each read goes to the IniFile
 * passed in. serviceSettings joins the cleaned base URL and CA path, while websiteAddress works
 * only on the URL it is given.
 */
#include "app/gui/program_settings.h"

#include <string>
#include <utility>
#include <vector>

#include "core/leading_number.h"

namespace tarvo {

namespace {

std::string trimBlanks(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

WindowSize storedWindowSize(const IniFile& dataIni, WindowSize current) {
    WindowSize size = current;
    const int height = leadingInt(dataIni.read(kConfigSection, kHeightKey));
    const int width = leadingInt(dataIni.read(kConfigSection, kWidthKey));
    // Each dimension is judged alone: a stored height of 600 with a width of 200 changes the
    // height and keeps the current width.
    if (height >= kMinimumHeight) size.height = height;
    if (width >= kMinimumWidth) size.width = width;
    return size;
}

bool storeWindowSize(IniFile& dataIni, WindowSize size) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {std::string(kHeightKey), std::to_string(size.height)},
        {std::string(kWidthKey), std::to_string(size.width)},
    };
    return dataIni.writeEntries(kConfigSection, entries);
}

std::string_view defaultBaseUrl() {
#ifdef TARVO_DEFAULT_SERVICE_URL
    return TARVO_DEFAULT_SERVICE_URL;
#else
    return {};
#endif
}

std::string storedBaseUrl(const IniFile& dataIni, std::string_view fallback) {
    std::string url = trimBlanks(dataIni.read(kConfigSection, kBaseUrlKey));
    // Tested after trimming, so an entry of blanks alone also takes the fallback; the slash loop
    // below then treats both sources alike.
    if (url.empty()) url = trimBlanks(std::string(fallback));
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string storedCaFile(const IniFile& dataIni) { return trimBlanks(dataIni.read(kConfigSection, kCaFileKey)); }

AppSettings serviceSettings(const IniFile& dataIni) {
    AppSettings settings;
    settings.baseUrl = storedBaseUrl(dataIni);
    settings.caFile = storedCaFile(dataIni);
    return settings;
}

std::string websiteAddress(std::string_view baseUrl) {
    const std::size_t schemeEnd = baseUrl.find("://");
    if (schemeEnd == std::string_view::npos) return {};
    std::string_view host = baseUrl.substr(schemeEnd + 3);
    // The path, query and fragment go first, so an "@" or ":" inside them is not mistaken for user
    // info or a port.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        // Without a closing bracket find gives npos, npos + 1 wraps to 0, and the empty host
        // counts as this machine.
        host = host.substr(0, host.find(']') + 1);  // [IPv6] with an optional :port after it
    } else {
        host = host.substr(0, host.find(':'));
    }
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The digits-and-dots test keeps a name such as 127.example.com from passing as loopback.
    const bool loopbackIPv4 = lower.rfind("127.", 0) == 0 &&
                              lower.find_first_not_of("0123456789.") == std::string::npos;
    const bool thisMachine =
        lower.empty() || lower == "localhost" || loopbackIPv4 || lower == "[::1]" || lower == "0.0.0.0";
    return thisMachine ? std::string() : std::string(baseUrl);
}

}  // namespace tarvo
