#pragma once
// HttpSession: the program's HTTP client. One session wraps one libcurl easy handle with the
// buffers that collect the answer (body, header block, upload data), the request header lines
// and a small cookie jar. Every service request makes its own session, does one transfer and
// drops it. Certificates and host names are verified unless switched off on purpose; a CA file
// adds a trusted certificate (for a private or self-signed service). Sessions made with a
// CurlSharePool reuse idle connections, DNS answers and TLS sessions of earlier sessions.
// A session is used by one thread at a time; sessions on different threads are independent.
// An answer body (after gzip decoding) is limited to maxAnswerBytes: a larger one ends the
// transfer as a failure (CURLE_FILESIZE_EXCEEDED) with an empty body, and the total time-out
// also covers the time spent decoding it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/cookie_jar.h"
#include "api/curl_handles.h"
#include "api/response_buffer.h"

namespace tarvo {

class CurlShare;
class CurlSharePool;

// Proxy schemes by kind number (1 to 5); other numbers mean no proxy.
enum class ProxyKind : int { Http = 1, Socks4 = 2, Socks5 = 3, Socks4a = 4, Socks5h = 5 };

class HttpSession {
public:
    static constexpr std::int64_t kDefaultMaxAnswerBytes = 32 * 1024 * 1024;

    explicit HttpSession(std::shared_ptr<CurlSharePool> pool = nullptr);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // False when libcurl could not make an easy handle; every operation then fails.
    bool valid() const { return curl_ != nullptr; }

    bool setFollowRedirects(bool on);
    // On: every transfer opens a connection of its own and closes it at its end, so a request
    // is never sent over a connection an earlier transfer used (libcurl resends a request
    // silently when a reused connection turns out to be dead).
    bool setFreshConnection(bool on);
    // True when the total time-out was accepted.
    bool setTimeouts(std::int32_t connectMs = 15000, std::int32_t totalMs = 120000);
    // Largest answer body (decoded) and header block kept; more fails the transfer. At least 1.
    bool setMaxAnswerBytes(std::int64_t bytes);
    std::int64_t maxAnswerBytes() const { return maxAnswerBytes_; }
    // Clears the header lines (when asked) and the three buffers, then sets the method and URL.
    // "GET" and "POST" (exact case) choose the method; any other text keeps the previous one.
    // The URL is used byte for byte: the caller encodes what needs encoding.
    bool open(std::string_view url) { return open("GET", url, true); }
    bool open(std::string_view method, std::string_view url, bool clearHeaderLines = true);
    // Replaces the request header lines: "\n\r" pairs are deleted, blanks (also U+3000) trimmed
    // at both ends, the rest split at CRLF; a final CRLF adds no empty line.
    void setHeaderText(std::string_view text);
    void addHeader(std::string_view name, std::string_view value);
    // Performs the transfer; a non-empty body is posted. True when curl_easy_perform succeeded.
    bool send(std::string_view body = {});
    bool sendBytes(std::string_view body) { return send(body); }

    // Body as UTF-8; invalid sequences become U+FFFD. No charset header is consulted.
    std::string responseText() const;
    std::string responseBytes() const { return std::string(body_.view()); }
    // All header lines of all responses of the last transfer, CRLFs included.
    std::string responseHeaderText() const { return std::string(headers_.view()); }
    long responseCode() const;
    // The URL the last transfer ended at (after the redirects it followed).
    std::string effectiveUrl() const;
    // New connections the last transfer had to open (0 when it reused an idle one).
    long connectCount() const;
    // Bytes of request the last transfer wrote to the network (0: the request never left).
    long requestSize() const;
    // The CURLcode of the last transfer (CURLE_OK, 0, when it succeeded), and libcurl's words for it.
    CurlResult lastResult() const { return lastResult_; }
    std::string lastResultText() const;

    bool setUploadData(std::string_view bytes);
    bool appendUploadData(std::string_view bytes);

    bool setTlsVerification(bool verifyPeer, bool verifyHost = true);
    // A PEM file of certificates trusted in addition to the system store; "" keeps the default.
    bool setCaFile(const std::string& path);
    bool setAcceptEncoding(bool gzip);
    bool setProxy(std::string_view host, int kind = 1, std::string_view user = {}, std::string_view password = {});
    // 1 HTTP/1.0, 2 HTTP/1.1, 3 HTTP/2; any other kind changes nothing (and returns false).
    bool setHttpVersion(int kind = 2);

    void setCookiesEnabled(bool on) { cookiesEnabled_ = on; }
    bool cookiesEnabled() const { return cookiesEnabled_; }
    const CookieJar& cookieJar() const { return jar_; }
    const std::vector<std::string>& headerLines() const { return headerLines_; }
    const ResponseBuffer& bodyBuffer() const { return body_; }
    // Bytes the session's buffers hold on to between transfers.
    std::int64_t heldBufferBytes() const
    {
        return std::int64_t{body_.capacity()} + headers_.capacity() + upload_.capacity();
    }

    static std::vector<std::string> splitHeaderText(std::string_view text);
    // The CURLOPT_PROXY text: scheme by kind, then user:password@ when either is given, then
    // the host; "" for an unknown kind.
    static std::string proxyText(std::string_view host, int kind, std::string_view user, std::string_view password);

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* target, std::size_t size, std::size_t count, void* self);
    void freeHeaderList();
    // False (and the reason noted) when a chunk of n bytes would pass the cap or the time-out.
    bool mayTake(const ResponseBuffer& buffer, std::size_t n);

    std::shared_ptr<CurlSharePool> pool_;
    std::unique_ptr<CurlShare> share_;
    CurlEasyHandle* curl_ = nullptr;
    ResponseBuffer body_;
    ResponseBuffer headers_;
    ResponseBuffer upload_;
    std::vector<std::string> headerLines_;
    curl_slist* headerList_ = nullptr;
    bool headerListStale_ = true;  // headerLines_ changed since headerList_ was built
    CookieJar jar_;
    bool cookiesEnabled_ = true;
    CurlResult lastResult_ = 0;
    std::int64_t maxAnswerBytes_ = kDefaultMaxAnswerBytes;
    std::int32_t totalTimeoutMs_ = 0;  // 0: none set
    std::chrono::steady_clock::time_point sendStarted_{};
    CurlResult stopReason_ = 0;  // why a callback ended the transfer (a CURLcode)
};

}  // namespace tarvo
