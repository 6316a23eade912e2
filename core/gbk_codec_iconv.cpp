// GBK conversion through iconv. iconv stops at the first character it cannot convert; the
// loops below write the replacement and step over the bad input themselves.
#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/utf8_sequence.h"

namespace tarvo {

namespace {

// One conversion descriptor for one call: a descriptor kept per thread would be an object with
// a destructor in every worker thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (!ok()) throw std::runtime_error(std::string("GBK conversion is not available (iconv ") + from + " -> " + to + ")");
    }
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can into `out`. Returns 0 when all was converted,
    // otherwise the errno that stopped it; `in` is advanced past what was converted.
    // The input goes in windows of limited size: on an error glibc converts the pending
    // input again up to the failing character, which would make many errors in one long
    // text quadratic.
    int run(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4 * kWindow];
        while (!in.empty()) {
            const std::size_t window = std::min(in.size(), kWindow);
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = window;
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            const bool cut = window < in.size();
            in.remove_prefix(window - srcLeft);
            if (error == 0 || error == E2BIG) continue;
            // A character cut by the window's end: the next window starts with it.
            if (error == EINVAL && cut) continue;
            return error;
        }
        return 0;
    }

private:
    static constexpr std::size_t kWindow = 256;
    iconv_t cd_;
};

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isAsciiText(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    Converter converter("GBK", "UTF-8");
    // Runs of valid characters below U+10000 go to iconv; invalid sequences and characters
    // beyond the BMP (never in GBK, e.g. emoji) become "?" without asking it.
    std::size_t runStart = 0;
    const auto flushRun = [&](std::size_t runEnd) {
        std::string_view run = utf8.substr(runStart, runEnd - runStart);
        while (!run.empty()) {
            if (converter.run(run, out) == 0) break;
            out.push_back('?');  // a character GBK cannot hold
            run.remove_prefix(examineUtf8(run, 0).length);
        }
    };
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
    Converter converter("UTF-8", "GBK");
    std::string_view rest = gbk;
    while (!rest.empty()) {
        if (converter.run(rest, out) == 0) break;
        out.append(kReplacementCharacter);
        // A lead byte with a trail byte that is no GBK pair: both go when the trail is not
        // ASCII; an ASCII byte after a bad lead byte is kept as a character of its own.
        const auto lead = static_cast<unsigned char>(rest[0]);
        const bool leadByte = lead >= 0x81 && lead <= 0xFE;
        const bool nonAsciiTrail = rest.size() > 1 && static_cast<unsigned char>(rest[1]) >= 0x80;
        rest.remove_prefix(leadByte && nonAsciiTrail ? 2 : 1);
    }
    return out;
}

}  // namespace tarvo
