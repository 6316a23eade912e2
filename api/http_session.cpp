/*
 * Drives HTTP transfers through one libcurl easy handle. open empties the buffers and sets method
 * and URL, headers and options can then be added, and send performs the transfer, during which
 * libcurl calls the static callbacks with the session pointer to fill the body and header buffers.
 * Afterwards send merges new cookies from the header buffer into the jar, so a reused session
 * carries them into its next request. Options stay on the handle from one transfer to the next,
 * and open does not reset them. When the session holds a share, the transfer runs through it.
 */
#include "api/http_session.h"

#include <curl/curl.h>

#include <type_traits>

#include "api/curl_global.h"
#include "api/curl_share.h"
#include "api/percent_encoding.h"
#include "core/text_codec.h"

namespace tarvo {

static_assert(std::is_same_v<CURL, CurlEasyHandle> && CURLE_OK == 0);

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool ok(CURLcode code) { return code == CURLE_OK; }

// Strips spaces and U+3000 in any mix, the latter as its whole three-byte UTF-8 sequence so that
// no character is cut in half. Tabs and line breaks stay.
std::string_view trimBlanks(std::string_view text)
{
    while (true) {
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        else if (text.starts_with(kIdeographicSpace))
            text.remove_prefix(kIdeographicSpace.size());
        else
            break;
    }
    while (true) {
        if (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        else if (text.ends_with(kIdeographicSpace))
            text.remove_suffix(kIdeographicSpace.size());
        else
            break;
    }
    return text;
}

}  // namespace

// When libcurl fails here, curl_ stays null and no share is taken; the option setters test curl_
// and report false.
HttpSession::HttpSession(std::shared_ptr<CurlSharePool> pool) : pool_(std::move(pool))
{
    if (!ensureCurlGlobalInit())
        return;
    curl_ = curl_easy_init();
    if (!curl_)
        return;
    // Keeps libcurl from using signals for its time-outs, which matters when sessions run on
    // several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The callbacks get this session's address, so the object must stay where it is while the
    // handle lives.
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpSession::onBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &HttpSession::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &HttpSession::onRead);
    curl_easy_setopt(curl_, CURLOPT_READDATA, this);
    setTlsVerification(true, true);
    setAcceptEncoding(true);
    setMaxAnswerBytes(kDefaultMaxAnswerBytes);
    if (pool_) {
        share_ = pool_->acquire();
        if (share_)
            curl_easy_setopt(curl_, CURLOPT_SHARE, share_->handle());
    }
}

HttpSession::~HttpSession()
{
    // The easy handle must go first: it still points at the header list and uses the share, which
    // the pool may lend to another session as soon as it is released.
    if (curl_)
        curl_easy_cleanup(curl_);
    freeHeaderList();
    if (pool_ && share_)
        pool_->release(std::move(share_));
}

void HttpSession::freeHeaderList()
{
    if (headerList_) {
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;
    }
}

bool HttpSession::setFollowRedirects(bool on)
{
    return curl_ && ok(curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, on ? 1L : 0L));
}

bool HttpSession::setFreshConnection(bool on)
{
    return curl_ && ok(curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, on ? 1L : 0L)) &&
           ok(curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, on ? 1L : 0L));
}

bool HttpSession::setTimeouts(std::int32_t connectMs, std::int32_t totalMs)
{
    if (!curl_)
        return false;
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    const bool accepted = ok(curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs)));
    // A zero or negative total is kept as 0, which switches off the time check in mayTake.
    if (accepted)
        totalTimeoutMs_ = totalMs > 0 ? totalMs : 0;
    return accepted;
}

bool HttpSession::setMaxAnswerBytes(std::int64_t bytes)
{
    if (bytes < 1)
        return false;
    maxAnswerBytes_ = bytes;
    body_.setGrowthLimit(bytes);
    // libcurl refuses an answer whose announced length is too large before reading it; the
    // write callback catches the rest (no length given, or gzip expanding past the cap).
    return curl_ && ok(curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes)));
}

bool HttpSession::open(std::string_view method, std::string_view url, bool clearHeaderLines)
{
    if (clearHeaderLines && !headerLines_.empty()) {
        headerLines_.clear();
        headerListStale_ = true;
    }
    body_.clear();
    headers_.clear();
    // Upload data has to be set after open, which discards any given before.
    upload_.clear();
    if (!curl_)
        return false;
    bool accepted = true;
    if (method == "GET")
        accepted = ok(curl_easy_setopt(curl_, CURLOPT_POST, 0L));
    else if (method == "POST")
        accepted = ok(curl_easy_setopt(curl_, CURLOPT_POST, 1L));
    // libcurl wants a terminated string, which a string_view does not promise, and it copies the
    // text, so this local may end here.
    const std::string urlText(url);
    return ok(curl_easy_setopt(curl_, CURLOPT_URL, urlText.c_str())) && accepted;
}

std::vector<std::string> HttpSession::splitHeaderText(std::string_view text)
{
    // Deleting each "\n\r" pair folds a blank line away: "A: 1\r\n\r\nB: 2" loses the inner pair,
    // becomes "A: 1\r\nB: 2" and gives two lines.
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
            ++i;
            continue;
        }
        folded += text[i];
    }
    std::string_view rest = trimBlanks(folded);
    std::vector<std::string> lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(rest);
            break;
        }
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    return lines;
}

void HttpSession::setHeaderText(std::string_view text)
{
    std::vector<std::string> lines = splitHeaderText(text);
    // Unchanged lines keep the list already built, so a repeated request does not rebuild it.
    if (lines != headerLines_) {
        headerLines_ = std::move(lines);
        headerListStale_ = true;
    }
}

// Adds a line even when the name is already present; nothing is replaced.
void HttpSession::addHeader(std::string_view name, std::string_view value)
{
    std::string line(name);
    line += ": ";
    line += value;
    headerLines_.push_back(std::move(line));
    headerListStale_ = true;
}

bool HttpSession::send(std::string_view body)
{
    if (!curl_)
        return false;
    // The header list is built again only when the lines changed since the last transfer.
    if (headerListStale_) {
        // The handle must let go of the old list before it is freed, or it would point at released
        // memory.
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        freeHeaderList();
        bool complete = true;
        for (const std::string& line : headerLines_) {
            // On failure curl_slist_append returns null and leaves the old list intact, so
            // headerList_ is overwritten only after the check and can still be freed.
            curl_slist* grown = curl_slist_append(headerList_, line.c_str());
            if (!grown) {
                complete = false;
                break;
            }
            headerList_ = grown;
        }
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headerList_);
        // A list cut short stays stale and is built afresh by the next send.
        headerListStale_ = !complete;
    }

    if (!body.empty()) {
        // The size must come before the copy: libcurl then copies that many bytes, so a body with
        // NUL bytes goes out whole instead of ending at the first one.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
    }

    // An empty jar (or one emptied by the server) sends no Cookie header at all.
    const std::string cookies = cookiesEnabled_ ? jar_.headerValue() : std::string();
    // Null also removes the cookie text an earlier transfer left on the handle.
    curl_easy_setopt(curl_, CURLOPT_COOKIE, cookies.empty() ? nullptr : cookies.c_str());

    stopReason_ = CURLE_OK;
    sendStarted_ = std::chrono::steady_clock::now();
    lastResult_ = share_ ? share_->perform(curl_) : curl_easy_perform(curl_);
    // A callback that refuses data makes libcurl report a write error, so the reason noted by
    // mayTake takes its place.
    if (lastResult_ != CURLE_OK && stopReason_ != CURLE_OK)
        lastResult_ = stopReason_;
    if (lastResult_ == CURLE_FILESIZE_EXCEEDED)
        body_.clear();  // a cut-off answer is no answer

    // Runs after failed transfers too, on whatever headers arrived.
    if (cookiesEnabled_)
        jar_.merge(headers_.view());
    return lastResult_ == CURLE_OK;
}

std::string HttpSession::responseText() const
{
    if (body_.used() == 0)
        return {};
    return sanitizeUtf8(body_.view());
}

std::string HttpSession::lastResultText() const
{
    return curl_easy_strerror(static_cast<CURLcode>(lastResult_));
}

long HttpSession::responseCode() const
{
    long code = 0;
    if (curl_)
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// libcurl owns the text it returns, so the caller gets a copy.
std::string HttpSession::effectiveUrl() const
{
    char* url = nullptr;
    if (curl_)
        curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &url);
    return url ? std::string(url) : std::string();
}

long HttpSession::connectCount() const
{
    long count = 0;
    if (curl_)
        curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &count);
    return count;
}

long HttpSession::requestSize() const
{
    long size = 0;
    if (curl_)
        curl_easy_getinfo(curl_, CURLINFO_REQUEST_SIZE, &size);
    return size;
}

bool HttpSession::setUploadData(std::string_view bytes)
{
    if (!upload_.valid())
        return false;
    upload_.clear();
    return upload_.append(bytes);
}

bool HttpSession::appendUploadData(std::string_view bytes)
{
    return upload_.append(bytes);
}

bool HttpSession::setTlsVerification(bool verifyPeer, bool verifyHost)
{
    if (!curl_)
        return false;
    // Both options are set even if the first fails. For the host, 2 is the value that makes
    // libcurl check the name in the certificate.
    const bool peer = ok(curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, verifyPeer ? 1L : 0L));
    const bool host = ok(curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, verifyHost ? 2L : 0L));
    return peer && host;
}

bool HttpSession::setCaFile(const std::string& path)
{
    if (!curl_)
        return false;
    if (path.empty())
        return true;
    return ok(curl_easy_setopt(curl_, CURLOPT_CAINFO, path.c_str()));
}

bool HttpSession::setAcceptEncoding(bool gzip)
{
    return curl_ && ok(curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, gzip ? "gzip" : ""));
}

std::string HttpSession::proxyText(std::string_view host, int kind, std::string_view user, std::string_view password)
{
    static constexpr std::string_view kSchemes[] = {"Http://", "Socks4://", "Socks5://", "Socks4a://", "Socks5h://"};
    if (kind < 1 || kind > 5)
        return {};
    std::string text(kSchemes[kind - 1]);
    if (!user.empty() || !password.empty()) {
        // Encoded so that ":" or "@" in a password cannot move the host part.
        text += percentEncode(user, BlankEncoding::Percent20);
        text += ':';
        text += percentEncode(password, BlankEncoding::Percent20);
        text += '@';
    }
    text += host;
    return text;
}

bool HttpSession::setProxy(std::string_view host, int kind, std::string_view user, std::string_view password)
{
    if (!curl_)
        return false;
    // An unknown kind gives "", which tells libcurl to use no proxy, not even one named in the
    // environment.
    const std::string text = proxyText(host, kind, user, password);
    return ok(curl_easy_setopt(curl_, CURLOPT_PROXY, text.c_str()));
}

bool HttpSession::setHttpVersion(int kind)
{
    if (!curl_)
        return false;
    long version = 0;
    switch (kind) {
    case 1: version = CURL_HTTP_VERSION_1_0; break;
    case 2: version = CURL_HTTP_VERSION_1_1; break;
    case 3: version = CURL_HTTP_VERSION_2_0; break;
    default: return false;
    }
    return ok(curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, version));
}

bool HttpSession::mayTake(const ResponseBuffer& buffer, std::size_t n)
{
    // With a cap of 100 and 90 bytes held, a chunk of 10 passes and one of 11 is refused. Body and
    // headers are each counted against the cap on their own.
    if (static_cast<std::int64_t>(buffer.used()) + static_cast<std::int64_t>(n) > maxAnswerBytes_) {
        stopReason_ = CURLE_FILESIZE_EXCEEDED;
        return false;
    }
    // libcurl checks its time-out between reads; one read of gzip data can expand into many
    // chunks, so the time is checked here as well.
    if (totalTimeoutMs_ > 0 &&
        std::chrono::steady_clock::now() - sendStarted_ > std::chrono::milliseconds(totalTimeoutMs_)) {
        stopReason_ = CURLE_OPERATION_TIMEDOUT;
        return false;
    }
    return true;
}

std::size_t HttpSession::onBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* session = static_cast<HttpSession*>(self);
    const std::size_t n = size * count;
    if (!session->mayTake(session->body_, n))
        return 0;  // ends the transfer with a write error
    session->body_.append(data, n);
    return n;
}

// Header lines of redirect responses arrive here as well, ahead of the final answer's, so cookies
// set along the way reach the jar too.
std::size_t HttpSession::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* session = static_cast<HttpSession*>(self);
    const std::size_t n = size * count;
    if (!session->mayTake(session->headers_, n))
        return 0;
    session->headers_.append(data, n);
    return n;
}

std::size_t HttpSession::onRead(char* target, std::size_t size, std::size_t count, void* self)
{
    return static_cast<HttpSession*>(self)->upload_.read(target, size * count);
}

}  // namespace tarvo
