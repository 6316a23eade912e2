// GBK conversion through Windows' own code page 936. Characters the code page cannot hold
// become "?" (no "best fit" look-alikes); bytes that are no GBK become U+FFFD, with the same
// rules for a bad pair as on Linux.
#include "core/text_codec.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "core/utf8_sequence.h"

namespace tarvo {

namespace {

constexpr UINT kGbkCodePage = 936;

[[noreturn]] void unavailable(const char* what) {
    throw std::runtime_error(std::string("GBK conversion is not available (") + what + ", error " +
                             std::to_string(GetLastError()) + ")");
}

// A run of valid UTF-8 as UTF-16 (characters below U+10000 only, as the caller passes).
std::wstring toUtf16(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) wide.push_back(static_cast<wchar_t>(decodeUtf8At(utf8, at)));
    return wide;
}

void appendGbk(std::string& out, std::wstring_view wide) {
    if (wide.empty()) return;
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, "?", nullptr);
    if (needed <= 0) unavailable("WideCharToMultiByte");
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(needed));
    if (WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data() + old, needed, "?",
                            nullptr) != needed) {
        unavailable("WideCharToMultiByte");
    }
}

// Converts GBK bytes that are all valid; false (nothing appended) when any is not.
bool appendUtf8FromGbk(std::string& out, std::string_view gbk) {
    const int size = static_cast<int>(gbk.size());
    const int needed = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (needed <= 0) {
        if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return false;
        unavailable("MultiByteToWideChar");
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), needed);
    for (wchar_t c : wide) appendUtf8(out, static_cast<char32_t>(c));  // code page 936 stays below U+10000
    return true;
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isAsciiText(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    // Runs of valid characters below U+10000 go to the code page; invalid sequences and
    // characters beyond the BMP (never in GBK, e.g. emoji) become "?" without asking it.
    std::size_t runStart = 0;
    const auto flushRun = [&](std::size_t runEnd) { appendGbk(out, toUtf16(utf8.substr(runStart, runEnd - runStart))); };
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Sequence s = examineUtf8(utf8, at);
        if (s.valid && s.length < 4) {
            at += s.length;
            continue;
        }
        flushRun(at);
        out.push_back('?');
        at += s.length;
        runStart = at;
    }
    flushRun(utf8.size());
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAsciiText(gbk)) return std::string(gbk);
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    if (appendUtf8FromGbk(out, gbk)) return out;
    // Some bytes are no GBK: character by character, so each bad one becomes U+FFFD.
    for (std::size_t at = 0; at < gbk.size();) {
        const auto lead = static_cast<unsigned char>(gbk[at]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        const bool leadByte = lead >= 0x81 && lead <= 0xFE;
        const std::size_t length = leadByte && at + 1 < gbk.size() ? 2 : 1;
        if (appendUtf8FromGbk(out, gbk.substr(at, length))) {
            at += length;
            continue;
        }
        out.append(kReplacementCharacter);
        // A lead byte with a trail byte that is no GBK pair: both go when the trail is not
        // ASCII; an ASCII byte after a bad lead byte is kept as a character of its own.
        const bool nonAsciiTrail = length == 2 && static_cast<unsigned char>(gbk[at + 1]) >= 0x80;
        at += nonAsciiTrail ? 2 : 1;
    }
    return out;
}

}  // namespace tarvo
