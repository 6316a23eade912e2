#pragma once
// The five requests of the lookup service's protocol. Each request is one GET through an
// HttpSession (3000 ms connect and total time-outs, the fixed user agent line, no cookies kept
// from one request to the next). Every query parameter value is
// percent-encoded. With connection sharing on (the default) the client (and its copies) lends
// its prepared sessions from one request to the next (HttpSessionPool), and with them their
// idle connections, so repeated requests skip the easy-handle, TCP and TLS set-up. With sharing
// off every request makes a fresh session. An ApiClient may be used by several threads.
//
// A submission costs credit, so it is made differently: it always opens a connection of its own
// and closes it afterwards (libcurl silently sends a request again when a reused connection
// turns out to be dead, which for a submission could mean a second charge), it waits longer for
// the answer (a service that is slow to accept is still charging), and its outcome says whether
// the request may have reached the service at all. It never follows a redirect: following one
// sends the order again (a service that takes the order and answers 302 to the same address
// would charge for every hop), so a redirect answer counts as "may be charged" like a time-out.
//
// Redirects are resolved once instead, by the login check and the service list (free requests
// that follow them): when the service answers from another address with the same path, that
// address becomes the base URL of every later request of this client and its copies
// (baseUrl()). A move from https to http is not taken (the key would travel in the clear).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct AppSettings {
    std::string baseUrl;  // scheme and host, no trailing "/"
    std::string user;
    std::string key;
    std::string caFile;   // extra CA bundle for a private or self-signed service ("" = system store)
    int submitTimeoutMs = 20000;  // whole-transfer time-out of a submission
};

// NoAnswer: nothing came back (service unreachable, time-out, empty answer).
enum class LoginOutcome { Accepted, WrongUser, WrongKey, OtherRefusal, NoAnswer };

enum class ConnectionSharing { Off, Shared };

// What became of one submission.
enum class SubmitKind {
    Reference,        // text: the reference number the service issued (ASCII digits)
    ListedRefusal,    // text: the translation from the submit table ("余额不足！", …)
    UnlistedRefusal,  // text: the service's own ERROR message
    NotSent,          // the request provably never reached the service (resolve/connect failed)
    AnswerUnknown,    // it went out but no usable answer came back: the order may exist (text: a
                      // number the service gave that is no reference number, else "")
};

// The answer of a request, or why no usable one came: the transport failed (libcurl's words),
// the answer was larger than the request's cap, the service answered with an HTTP error
// status, or it answered nothing.
struct FetchResult {
    std::string text;       // the answer (also the body of an HTTP error answer)
    std::string failure;    // "" when an answer came
    bool tooLarge = false;  // the answer passed the request's cap (failure says so too)
};

// The account's balance, or why it is not known (failure: the transport's words, or the
// service's own refusal such as "Invalid API Key!").
struct BalanceResult {
    std::string text;     // as balanceText() writes it; "" when failure is set
    std::string failure;
};

struct SubmitOutcome {
    SubmitKind kind = SubmitKind::AnswerUnknown;
    std::string text;
    bool operator==(const SubmitOutcome&) const = default;
};

class CurlSharePool;
class HttpSession;
class HttpSessionPool;

class ApiClient {
public:
    static constexpr std::string_view kUserAgentLine =
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/110.0.0.0 Safari/537.36 Edg/110.0.1587.56";
    static constexpr int kTimeoutMs = 3000;
    // Largest answer taken for a submission, a result, the balance and the login check (a
    // result is a few KB): a larger one fails like a transport failure, so that twenty jobs
    // at once cannot hold more than a few MB each. The service list keeps the session's cap.
    static constexpr std::int64_t kQueryAnswerBytes = 1024 * 1024;

    explicit ApiClient(AppSettings settings, ConnectionSharing sharing = ConnectionSharing::Shared);

    const AppSettings& settings() const { return settings_; }
    // The base URL requests go to: settings().baseUrl, or where the login check or the service
    // list was redirected to.
    std::string baseUrl() const;

    LoginOutcome checkLogin() const;
    std::string serviceListText() const { return serviceList().text; }
    // The service list's answer, or why none came.
    FetchResult serviceList() const;
    // Balance text: CREDITS rounded to 2 places, halves away from zero, written as %.13g; "0"
    // when there is none.
    std::string balanceText() const;
    // The balance, or why it is not known.
    BalanceResult balance() const;
    // Submits one identifier; never repeats the request by itself.
    SubmitOutcome submit(std::string_view identifier, std::string_view serviceId) const;
    // The raw answer text of the result request.
    std::string result(std::string_view referenceId) const { return resultAnswer(referenceId).text; }
    // The result request's answer, or why none came.
    FetchResult resultAnswer(std::string_view referenceId) const;

    // Text shown at the login window for an outcome ("用户名错误", "key错误", "error").
    static std::string loginMessage(LoginOutcome outcome);
    static std::string balanceFromAnswer(std::string_view answer);
    // The balance an answer holds; failure names the service's refusal, or says that it holds
    // none, when it has no CREDITS.
    static BalanceResult balanceResult(std::string_view answer);
    // The outcome of a submit answer the service sent back (an empty or unreadable one is
    // AnswerUnknown: the request did arrive).
    static SubmitOutcome submitOutcome(std::string_view answer, std::string_view identifier);
    static LoginOutcome loginOutcome(std::string_view answer);

private:
    std::string get(const std::string& url) const { return fetch(url, kQueryAnswerBytes).text; }
    // *endedAt: the URL the transfer ended at, after the redirects it followed.
    FetchResult fetch(const std::string& url, std::int64_t maxAnswerBytes, std::string* endedAt = nullptr) const;
    // Runs a request on a session the client lends (a submit session when forSubmit), or on a
    // fresh one when connection sharing is off.
    template <typename Result>
    Result withSession(bool forSubmit, const std::function<Result(HttpSession&)>& request) const;
    // A session with the settings every request of this client has.
    static std::unique_ptr<HttpSession> makeSession(const std::string& caFile, std::shared_ptr<CurlSharePool> shares,
                                                    bool freshConnections);
    AppSettings settings_;
    std::shared_ptr<HttpSessionPool> sessions_;        // null when sharing is off
    std::shared_ptr<HttpSessionPool> submitSessions_;  // null when sharing is off
    struct MovedBase;
    std::shared_ptr<MovedBase> movedBase_;  // shared with the copies: one resolution for all

    // The fetch of a free request that may teach the client a moved base URL: `path` is what
    // followed the base in the request.
    FetchResult fetchFollowing(std::string_view path, std::int64_t maxAnswerBytes) const;
};

}  // namespace tarvo
