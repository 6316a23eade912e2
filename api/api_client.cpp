/*
 * Builds the GET requests of the lookup service, sends them through lent or fresh HTTP sessions
 * and turns the answers into typed outcomes. A request goes from query() through withSession() to
 * sendGet(), and the answer text then goes to a static function that interprets it without network
 * access. Free requests and submissions use separate session pools, because a submission must
 * neither follow a redirect nor reuse a connection. Copies of a client share the pools and the
 * moved base URL, which a mutex guards. Only the login check and the service list can change that
 * base, so one of them has to run before a submission can profit from a move.
 */
#include "api/api_client.h"

#include <curl/curl.h>

#include <mutex>

#include "api/answer_reader.h"
#include "api/curl_share.h"
#include "api/http_session.h"
#include "api/http_session_pool.h"
#include "api/json_document.h"
#include "api/number_text.h"
#include "api/percent_encoding.h"
#include "core/reference_number.h"

namespace tarvo {

namespace {

// Both tails are compared byte for byte after the identifier, so the service's spelling must stay
// as it is. They differ only in the space after the line break.
constexpr std::string_view kImeiMessageTail = " \n|IMEI/SN not correct/already submited/submited in 1 min";
constexpr std::string_view kImeiMessageTailSpaced = " \n |IMEI/SN not correct/already submited/submited in 1 min";

// The base URL followed by pairs of fixed URL text and a parameter value; the values are
// percent-encoded.
std::string query(std::string_view base, std::initializer_list<std::pair<std::string_view, std::string_view>> parts)
{
    // Percent-encoding turns one byte into at most three, so this is an upper bound and the
    // appends below need no reallocation. A value of 3 bytes counts as 9, even if only one of them
    // gets encoded.
    std::size_t size = base.size();
    for (const auto& [fixed, value] : parts)
        size += fixed.size() + 3 * value.size();
    std::string url;
    url.reserve(size);
    url += base;
    for (const auto& [fixed, value] : parts) {
        url += fixed;
        appendPercentEncoded(url, value);
    }
    return url;
}

}  // namespace

// Held through a shared_ptr because a mutex cannot be copied while ApiClient can; this way a base
// learnt by one copy counts for the others too.
struct ApiClient::MovedBase {
    std::mutex mutex;
    std::string base;  // "" while requests go to settings_.baseUrl
};

ApiClient::ApiClient(AppSettings settings, ConnectionSharing sharing)
    : settings_(std::move(settings)), movedBase_(std::make_shared<MovedBase>())
{
    // With sharing off both pools stay null, which withSession() takes as the sign to make a
    // session per request. movedBase_ exists in either mode, so baseUrl() needs no null check.
    if (sharing != ConnectionSharing::Shared)
        return;
    // The pools outlive this object when it was copied: their factories hold copies of what
    // they need, not this object.
    auto shares = std::make_shared<CurlSharePool>();
    sessions_ = std::make_shared<HttpSessionPool>(
        [caFile = settings_.caFile, shares] { return makeSession(caFile, shares, false); });
    // Submit sessions get no CurlSharePool, which keeps them apart from what the query sessions
    // share.
    submitSessions_ = std::make_shared<HttpSessionPool>(
        [caFile = settings_.caFile] { return makeSession(caFile, nullptr, true); });
}

// freshConnections marks a submit session and decides two things at once: a connection of its own
// and no following of redirects. Passing false for a submission would lose both protections
// against a second charge.
std::unique_ptr<HttpSession> ApiClient::makeSession(const std::string& caFile, std::shared_ptr<CurlSharePool> shares,
                                                    bool freshConnections)
{
    auto session = std::make_unique<HttpSession>(std::move(shares));
    // A submission never follows a redirect: following one would send the order again.
    session->setFollowRedirects(!freshConnections);
    session->setCaFile(caFile);
    session->setHeaderText(kUserAgentLine);
    session->setCookiesEnabled(false);
    session->setFreshConnection(freshConnections);
    return session;
}

namespace {

// One GET through a prepared session; true when the transfer succeeded.
bool sendGet(HttpSession& session, const std::string& url, int totalMs, std::int64_t maxAnswerBytes)
{
    // Time-outs and cap are set for each request, since a lent session may still carry those of
    // the one before, such as the larger cap of the service list.
    session.setTimeouts(ApiClient::kTimeoutMs, totalMs);
    session.setMaxAnswerBytes(maxAnswerBytes);
    session.open("GET", url, false);
    return session.send({});
}

// Why the last transfer of the session brought no answer.
std::string transportFailure(const HttpSession& session)
{
    if (session.lastResult() == CURLE_FILESIZE_EXCEEDED)
        return "the answer is larger than " + std::to_string(session.maxAnswerBytes() / 1024) + " KB";
    return "no answer from the service (" + session.lastResultText() + ")";
}

}  // namespace

template <typename Result>
Result ApiClient::withSession(bool forSubmit, const std::function<Result(HttpSession&)>& request) const
{
    // The lease lasts until the request has returned, so a request must hand back its result by
    // value and keep no reference into the session.
    const std::shared_ptr<HttpSessionPool>& pool = forSubmit ? submitSessions_ : sessions_;
    if (!pool)
        return request(*makeSession(settings_.caFile, nullptr, forSubmit));
    const HttpSessionPool::Lease lease = pool->acquire();
    return request(*lease);
}

std::string ApiClient::baseUrl() const
{
    // The string is copied while the lock is held; a reference could change under the caller when
    // another thread learns a new base.
    std::lock_guard guard(movedBase_->mutex);
    return movedBase_->base.empty() ? settings_.baseUrl : movedBase_->base;
}

FetchResult ApiClient::fetchFollowing(std::string_view path, std::int64_t maxAnswerBytes) const
{
    // One copy of the base serves both the URL and the downgrade check, so a change by another
    // thread in between cannot mix two bases.
    const std::string base = baseUrl();
    std::string url = base;
    url += path;
    std::string endedAt;
    FetchResult result = fetch(url, maxAnswerBytes, &endedAt);
    // Taken only when the answer came from the same path at another address, and never from
    // https down to http.
    if (result.failure.empty() && endedAt != url && endedAt.size() > path.size() && endedAt.ends_with(path)) {
        // Cutting the path off the end leaves the new base: an end URL of 50 characters with a
        // path of 30 keeps the first 20.
        const std::string moved = endedAt.substr(0, endedAt.size() - path.size());
        const bool downgrade = base.starts_with("https://") && !moved.starts_with("https://");
        if (!downgrade && moved.find("://") != std::string::npos) {
            std::lock_guard guard(movedBase_->mutex);
            // A move back to the configured address is stored as "", the state in which baseUrl()
            // gives settings_.baseUrl.
            movedBase_->base = moved == settings_.baseUrl ? std::string() : moved;
        }
    }
    return result;
}

FetchResult ApiClient::fetch(const std::string& url, std::int64_t maxAnswerBytes, std::string* endedAt) const
{
    return withSession<FetchResult>(false, [&](HttpSession& session) {
        FetchResult result;
        const bool sent = sendGet(session, url, kTimeoutMs, maxAnswerBytes);
        if (endedAt)
            *endedAt = session.effectiveUrl();
        if (!sent) {
            result.failure = transportFailure(session);
            result.tooLarge = session.lastResult() == CURLE_FILESIZE_EXCEEDED;
            return result;
        }
        // The text is kept before the status is looked at, so the body of an HTTP error reaches
        // the caller along with failure. An error status with an empty body reports the status,
        // not the empty answer.
        result.text = session.responseText();
        if (const long code = session.responseCode(); code >= 400)
            result.failure = "the service answered HTTP " + std::to_string(code);
        else if (result.text.empty())
            result.failure = "the service sent an empty answer";
        return result;
    });
}

LoginOutcome ApiClient::checkLogin() const
{
    // The base passed to query() is empty because fetchFollowing() needs the bare path to
    // recognise it at the end of a redirect. Only the text is judged, so a failed transfer arrives
    // as "" and becomes NoAnswer.
    return loginOutcome(
        fetchFollowing(query("", {{"/api/r.php?user=", settings_.user}, {"&id=0&key=", settings_.key}}),
                       kQueryAnswerBytes)
            .text);
}

FetchResult ApiClient::serviceList() const
{
    return fetchFollowing(query("", {{"/api/service.php?user=", settings_.user}}), HttpSession::kDefaultMaxAnswerBytes);
}

std::string ApiClient::balanceText() const
{
    // The failure is dropped here, so a failed request looks like an answer without CREDITS;
    // balance() tells the two apart.
    return balanceFromAnswer(
        get(query(baseUrl(), {{"/api/credit.php?user=", settings_.user}, {"&key=", settings_.key}})));
}

BalanceResult ApiClient::balance() const
{
    const FetchResult answer =
        fetch(query(baseUrl(), {{"/api/credit.php?user=", settings_.user}, {"&key=", settings_.key}}),
              kQueryAnswerBytes);
    if (answer.text.empty())
        return {{}, answer.failure};
    BalanceResult result = balanceResult(answer.text);
    // A refusal read from the body wins over the HTTP status, as it says more: an HTTP 403 whose
    // ERROR message is "Invalid API Key!" is reported with that message.
    if (result.failure.empty() && !answer.failure.empty())
        result = {{}, answer.failure};  // a balance in an HTTP error answer is not taken
    return result;
}

SubmitOutcome ApiClient::submit(std::string_view identifier, std::string_view serviceId) const
{
    const std::string url = query(baseUrl(), {{"/api/p.php?user=", settings_.user},
                                                      {"&key=", settings_.key},
                                                      {"&imei=", identifier},
                                                      {"&id=", serviceId}});
    // Zero or a negative setting falls back to 3000 ms.
    const int totalMs = settings_.submitTimeoutMs > 0 ? settings_.submitTimeoutMs : kTimeoutMs;
    // Through a session that opens a connection of its own and closes it afterwards: see the header.
    // An answer over the cap fails the transfer after the request went out: AnswerUnknown.
    return withSession<SubmitOutcome>(true, [&](HttpSession& session) -> SubmitOutcome {
        // A request size of 0 means that no byte of the request went out, the one case reported as
        // NotSent. After any sent byte the order may exist.
        if (!sendGet(session, url, totalMs, kQueryAnswerBytes))
            return {session.requestSize() == 0 ? SubmitKind::NotSent : SubmitKind::AnswerUnknown, {}};
        // A redirect (not followed) or a server error: the order may have been taken.
        if (const long code = session.responseCode(); (code >= 300 && code < 400) || code >= 500)
            return {SubmitKind::AnswerUnknown, {}};
        // Answers with a 4xx status come here as well, so a refusal sent with such a status is
        // still read from its body.
        return submitOutcome(session.responseText(), identifier);
    });
}

FetchResult ApiClient::resultAnswer(std::string_view referenceId) const
{
    return fetch(query(baseUrl(), {{"/api/r.php?user=", settings_.user},
                                           {"&id=", referenceId},
                                           {"&key=", settings_.key}}),
                 kQueryAnswerBytes);
}

std::string ApiClient::loginMessage(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::WrongUser: return "用户名错误";
    case LoginOutcome::WrongKey: return "key错误";
    case LoginOutcome::Accepted:
    case LoginOutcome::OtherRefusal:
    case LoginOutcome::NoAnswer: break;
    }
    return "error";
}

LoginOutcome ApiClient::loginOutcome(std::string_view answer)
{
    // The comparison is exact and comes before any parsing: "null" followed by a line break is not
    // Accepted.
    if (answer == "null")
        return LoginOutcome::Accepted;
    if (answer.empty())
        return LoginOutcome::NoAnswer;
    JsonDocument document;
    document.load(answer);
    const std::string message = document.text("//ERROR[1].MESSAGE");
    if (message == "Invalid User!")
        return LoginOutcome::WrongUser;
    if (message == "Invalid API Key!")
        return LoginOutcome::WrongKey;
    return LoginOutcome::OtherRefusal;
}

std::string ApiClient::balanceFromAnswer(std::string_view answer)
{
    JsonDocument document;
    document.load(answer);
    // A CREDITS of 2.125 is rounded to 2.13 and written so.
    return formatSignificant13(roundHalfAwayFromZero(document.number("//SUCCESS[1].CREDITS"), 2));
}

BalanceResult ApiClient::balanceResult(std::string_view answer)
{
    JsonDocument document;
    document.load(answer);
    BalanceResult result;
    // The text is tested first because the number alone cannot tell a missing balance from one of
    // zero: CREDITS "0" passes this test, an absent member does not.
    if (document.text("//SUCCESS[1].CREDITS").empty()) {
        const std::string message = document.text("//ERROR[1].MESSAGE");
        result.failure = message.empty() ? "the service's answer holds no balance" : "the service refused: " + message;
        return result;
    }
    result.text = formatSignificant13(roundHalfAwayFromZero(document.number("//SUCCESS[1].CREDITS"), 2));
    return result;
}

SubmitOutcome ApiClient::submitOutcome(std::string_view answer, std::string_view identifier)
{
    // The order here fixes the indexes below; readEntryMembers() returns one text per entry, ""
    // for a missing one, so both indexes exist.
    static constexpr EntryMember kReferenceAndMessage[] = {{"SUCCESS", "REFERENCEID"}, {"ERROR", "MESSAGE"}};
    const std::vector<std::string> read = readEntryMembers(answer, kReferenceAndMessage);
    const std::string& reference = read[0];
    const std::string& message = read[1];
    std::string outcome;

    // Messages must match whole. The first entry translates to itself, which still makes it a
    // ListedRefusal instead of an UnlistedRefusal.
    struct Translation {
        std::string_view message;
        std::string_view outcome;
    };
    static constexpr Translation kTranslations[] = {
        {"Invalid API Key!", "Invalid API Key!"},
        {"Invalid value of Network Id!", "网络ID的值无效！"},
        {"Your Credits have been finished!", "余额不足！"},
        {"Invalid User!", "无效的用户！"},
    };
    for (const Translation& t : kTranslations)
        if (message == t.message)
            outcome = t.outcome;

    const std::string_view messageView = message;
    if (messageView.starts_with(identifier)) {
        const std::string_view tail = messageView.substr(identifier.size());
        if (tail == kImeiMessageTail || tail == kImeiMessageTailSpaced)
            outcome = "串号错误或已提交";
    }
    // The order of these checks decides answers holding both members: a listed message beats a
    // reference, while a reference beats an unlisted message.
    if (!outcome.empty())
        return {SubmitKind::ListedRefusal, outcome};
    // An answer of success whose number is no reference number still took an order: it may be
    // charged, and the number cannot be polled.
    if (!reference.empty())
        return {isReferenceNumber(reference) ? SubmitKind::Reference : SubmitKind::AnswerUnknown, reference};
    if (!message.empty())
        return {SubmitKind::UnlistedRefusal, message};
    // Neither member was found, as in "{}", so nothing shows whether an order was taken.
    return {SubmitKind::AnswerUnknown, {}};
}

}  // namespace tarvo
