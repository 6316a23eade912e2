// ApiClient: the exact request URLs and headers on the wire, the outcome tables, and a round
// trip against the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "api/api_client.h"
#include "api/percent_encoding.h"
#include "http_test_support.h"
#include "support/wine.h"
#include "sim/simulator.h"

namespace tarvo {
namespace {

using test::LocalServer;

// A server that answers each path with a body the test sets and records every request.
class ScriptedService {
public:
    // One handler takes every GET path and looks the body up when the request arrives, so a test
    // can change an answer while the server runs. A path without a scripted body gets an empty
    // one, which the client has to treat as a missing answer.
    ScriptedService()
    {
        server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a server thread while the test thread may be in answer(). The
            // lock also covers the use of the iterator, until the body has been copied into the
            // response.
            std::lock_guard guard(mutex_);
            // The path comes without the query, so one body for /api/r.php serves both the login
            // check and result requests.
            const auto it = bodies_.find(req.path);
            res.set_content(it == bodies_.end() ? std::string() : it->second, "text/html; charset=UTF-8");
        });
        // ASSERT macros cannot be used in a constructor, so the outcome is kept for SetUp to
        // check.
        started_ = server_.start();
    }
    bool started() const { return started_; }
    void answer(const std::string& path, const std::string& body)
    {
        std::lock_guard guard(mutex_);
        bodies_[path] = body;
    }
    // Each call builds a separate client with its own settings. Tests about shared connections
    // therefore copy one client instead of calling this twice.
    ApiClient client(const std::string& user = "demo", const std::string& key = "k-1",
                     ConnectionSharing sharing = ConnectionSharing::Shared) const
    {
        return ApiClient(AppSettings{server_.baseUrl(), user, key, ""}, sharing);
    }
    test::RecordedRequest last() const { return server_.lastRequest(); }
    std::vector<test::RecordedRequest> requests() const { return server_.requests(); }

private:
    LocalServer server_;
    bool started_ = false;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
};

// Each test gets a new server with an empty request record, which is why the tests can expect
// exact request counts and fixed indices.
class ApiClientTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.started()); }
    ScriptedService service;
};

TEST(PercentEncoding, KeepsUnreservedAndEncodesTheRest)
{
    struct Case {
        std::string in, out;
    };
    // A blank becomes + by default, and ! and ~ are encoded while ' ( ) * stay. The character 中 is
    // three UTF-8 bytes and so gives three escapes. The string with an explicit length of 3 really
    // contains a NUL, which is dropped from the output.
    const Case cases[] = {
        {"demo", "demo"},
        {"AZaz09-._'()*", "AZaz09-._'()*"},
        {"a b", "a+b"},
        {"a!b~c", "a%21b%7Ec"},
        {"x&id=5#frag", "x%26id%3D5%23frag"},
        {"+%/?", "%2B%25%2F%3F"},
        {"中", "%E4%B8%AD"},
        {std::string("a\0b", 3), "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
    EXPECT_EQ(percentEncode("a b", BlankEncoding::Percent20), "a%20b");
}

// The parameter order is part of what is checked: /api/r.php has id between user and key,
// /api/p.php has key before imei, and the service list carries no key at all.
TEST_F(ApiClientTest, RequestsUseTheExactUrlsAndHeaders)
{
    const ApiClient client = service.client("demo", "k-1");
    struct Case {
        std::function<void()> call;
        std::string target;
    };
    // The calls are wrapped in lambdas so that each runs right before last() is read; otherwise
    // the record would show a different request.
    const Case cases[] = {
        {[&] { client.checkLogin(); }, "/api/r.php?user=demo&id=0&key=k-1"},
        {[&] { client.serviceListText(); }, "/api/service.php?user=demo"},
        {[&] { client.balanceText(); }, "/api/credit.php?user=demo&key=k-1"},
        {[&] { client.submit("356796486317319", "9"); }, "/api/p.php?user=demo&key=k-1&imei=356796486317319&id=9"},
        {[&] { client.result("41872305"); }, "/api/r.php?user=demo&id=41872305&key=k-1"},
    };
    for (const Case& c : cases) {
        c.call();
        const auto request = service.last();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.method, "GET");
        // kUserAgentLine holds the whole header line, name included, so the name is put in front
        // of the received value before comparing.
        EXPECT_EQ("User-Agent: " + request.header("User-Agent"), ApiClient::kUserAgentLine);
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

TEST_F(ApiClientTest, ReservedCharactersInValuesCannotChangeTheQuery)
{
    // The values contain the characters that separate a query: left raw, & would start a new
    // parameter and # would cut off the rest of the URL.
    const ApiClient client = service.client("x&id=5#frag!", "k ey&user=evil");
    client.checkLogin();
    auto request = service.last();
    EXPECT_EQ(request.target, "/api/r.php?user=x%26id%3D5%23frag%21&id=0&key=k+ey%26user%3Devil");
    // Exactly user, id and key. A raw & in the user would have added a second id, and one in the
    // key a second user.
    EXPECT_EQ(request.params.size(), 3u);
    // Checks the other direction too: the server's decoding gives back the original value,
    // including the blank that was sent as +.
    EXPECT_EQ(request.params.find("user")->second, "x&id=5#frag!");
    EXPECT_EQ(request.params.find("id")->second, "0");
    EXPECT_EQ(request.params.find("key")->second, "k ey&user=evil");

    client.submit("35679648#6317319&x=1", "9&id=1");
    request = service.last();
    EXPECT_EQ(request.path, "/api/p.php");
    EXPECT_EQ(request.params.size(), 4u);
    EXPECT_EQ(request.params.find("imei")->second, "35679648#6317319&x=1");
    EXPECT_EQ(request.params.find("id")->second, "9&id=1");
}

TEST_F(ApiClientTest, LoginOutcomes)
{
    struct Case {
        std::string body;
        LoginOutcome outcome;
        std::string message;
    };
    // The match is on exact bytes. Only the four characters null mean accepted, so Null and null
    // with a line feed are refusals, and a lower-case "invalid user!" is not recognised as a wrong
    // user. An empty body counts as no answer, not as a refusal.
    const Case cases[] = {
        {"null", LoginOutcome::Accepted, "error"},
        {"{}", LoginOutcome::OtherRefusal, "error"},
        {"{\"ERROR\":[{\"MESSAGE\":\"Invalid User!\"}]}", LoginOutcome::WrongUser, "用户名错误"},
        {"{\"ERROR\":[{\"MESSAGE\":\"Invalid API Key!\"}]}", LoginOutcome::WrongKey, "key错误"},
        {"{\"ERROR\":[{\"MESSAGE\":\"Account locked\"}]}", LoginOutcome::OtherRefusal, "error"},
        {"{\"ERROR\":[{\"MESSAGE\":\"invalid user!\"}]}", LoginOutcome::OtherRefusal, "error"},
        {"Null", LoginOutcome::OtherRefusal, "error"},
        {"null\n", LoginOutcome::OtherRefusal, "error"},
        {"<html>502 Bad Gateway</html>", LoginOutcome::OtherRefusal, "error"},
        {"", LoginOutcome::NoAnswer, "error"},
    };
    const ApiClient client = service.client();
    for (const Case& c : cases) {
        service.answer("/api/r.php", c.body);
        const LoginOutcome outcome = client.checkLogin();
        EXPECT_EQ(outcome, c.outcome) << c.body;
        // The message is compared for refusals only, so the text in the accepted row is never
        // used.
        if (outcome != LoginOutcome::Accepted) {
            EXPECT_EQ(ApiClient::loginMessage(outcome), c.message) << c.body;
        }
    }
}

TEST(ApiClientUnreachable, EveryRequestGivesItsEmptyOutcome)
{
    // Nothing listens on this port, so connections are refused and no request leaves the client.
    const int port = test::closedPort();
    ASSERT_GT(port, 0);
    const ApiClient client(AppSettings{"http://127.0.0.1:" + std::to_string(port), "demo", "k", ""});
    EXPECT_EQ(client.checkLogin(), LoginOutcome::NoAnswer);
    EXPECT_EQ(client.serviceListText(), "");
    EXPECT_EQ(client.balanceText(), "0");
    // NotSent is the outcome that rules out an order. It has to stay distinct from AnswerUnknown,
    // where the request went out and may have been charged.
    EXPECT_EQ(client.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::NotSent, ""}));
    EXPECT_EQ(client.result("41872305"), "");
}

TEST(ApiClientOutcomes, SubmitTable)
{
    const std::string imei = "356796486317319";
    const std::string tail = "|IMEI/SN not correct/already submited/submited in 1 min";
    // The message must already be escaped for JSON: \\n in a C++ literal puts a backslash and an n
    // into the answer, which decode to one line feed. The expected texts therefore hold a real \n.
    auto error = [](const std::string& jsonMessage) { return "{\"ERROR\":[{\"MESSAGE\":\"" + jsonMessage + "\"}]}"; };
    using K = SubmitKind;
    struct Case {
        std::string answer, identifier;
        SubmitKind kind;
        std::string outcome;
    };
    // An ERROR wins over a REFERENCEID in the same answer. The "already submitted" refusal is
    // recognised only when it names the submitted identifier and has a blank before the line feed:
    // the message for ...319 is unlisted when ...320 was submitted, and comes back as decoded
    // text. A reference counts only when it consists of digits.
    const Case cases[] = {
        {"{\"SUCCESS\":[{\"MESSAGE\":\"Order received\",\"REFERENCEID\":41872305}]}", imei, K::Reference, "41872305"},
        {"{\"SUCCESS\":[{\"REFERENCEID\":\"41872306\"}]}", imei, K::Reference, "41872306"},
        {"{\"SUCCESS\":[{\"REFERENCEID\":41872305}],\"ERROR\":[{\"MESSAGE\":\"Invalid User!\"}]}", imei, K::ListedRefusal, "无效的用户！"},
        {error("Invalid API Key!"), imei, K::ListedRefusal, "Invalid API Key!"},
        {error("Invalid value of Network Id!"), imei, K::ListedRefusal, "网络ID的值无效！"},
        {error("Your Credits have been finished!"), imei, K::ListedRefusal, "余额不足！"},
        {error("Invalid User!"), imei, K::ListedRefusal, "无效的用户！"},
        {error(imei + " \\n" + tail), imei, K::ListedRefusal, "串号错误或已提交"},
        {error(imei + " \\n " + tail), imei, K::ListedRefusal, "串号错误或已提交"},
        {error(imei + " \\n" + tail), "356796486317320", K::UnlistedRefusal, imei + " \n" + tail},
        {error(imei + "\\n" + tail), imei, K::UnlistedRefusal, imei + "\n" + tail},
        {error("Something else"), imei, K::UnlistedRefusal, "Something else"},
        {"{}", imei, K::AnswerUnknown, ""},
        {"", imei, K::AnswerUnknown, ""},
        {"not json", imei, K::AnswerUnknown, ""},
        // An order was taken, but under a number that cannot be polled: it may be charged.
        {"{\"SUCCESS\":[{\"REFERENCEID\":\"A-41872305\"}]}", imei, K::AnswerUnknown, "A-41872305"},
        {"{\"SUCCESS\":[{\"REFERENCEID\":-41872305}]}", imei, K::AnswerUnknown, "-41872305"},
    };
    // submitOutcome is static and works on the text alone, so the table needs no server.
    for (const Case& c : cases)
        EXPECT_EQ(ApiClient::submitOutcome(c.answer, c.identifier), (SubmitOutcome{c.kind, c.outcome})) << c.answer;
}

// Repeats a few rows of the table over HTTP, to show that submit() passes both the body and its
// own identifier to the evaluation. Here the slashes arrive as \/ and still have to match.
TEST_F(ApiClientTest, SubmitReadsTheAnswerOfTheService)
{
    const ApiClient client = service.client();
    service.answer("/api/p.php",
                   "{\"ERROR\":[{\"MESSAGE\":\"356796486317319 \\n|IMEI\\/SN not correct\\/already submited\\/submited in 1 min\"}]}");
    EXPECT_EQ(client.submit("356796486317319", "9").text, "串号错误或已提交");
    // The same answer with another identifier: the message names ...319, so it is not the known
    // refusal for ...320.
    EXPECT_EQ(client.submit("356796486317320", "9").kind, SubmitKind::UnlistedRefusal);
    service.answer("/api/p.php", "{\"SUCCESS\":[{\"REFERENCEID\":41872311}]}");
    EXPECT_EQ(client.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::Reference, "41872311"}));
}

TEST_F(ApiClientTest, BalanceRounding)
{
    struct Case {
        std::string answer, text;
    };
    // Rounds to two decimals, halves away from zero, and drops trailing zeros: 99.999 gives 100
    // and -2.345 gives -2.35. The row 1.005 is the delicate one, because the nearest double lies
    // slightly below it and plain binary rounding would give 1. A value that rounds to zero from
    // below must give 0 without a minus sign, and an answer without CREDITS gives 0 as well.
    const Case cases[] = {
        {"{\"SUCCESS\":[{\"CREDITS\":12.345}]}", "12.35"},
        {"{\"SUCCESS\":[{\"CREDITS\":99.999}]}", "100"},
        {"{\"SUCCESS\":[{\"USER\":\"demo\"}]}", "0"},
        {"{\"SUCCESS\":[{\"CREDITS\":\"12.345\"}]}", "12.35"},
        {"{\"SUCCESS\":[{\"CREDITS\":100}]}", "100"},
        {"{\"SUCCESS\":[{\"CREDITS\":12.5}]}", "12.5"},
        {"{\"SUCCESS\":[{\"CREDITS\":1.005}]}", "1.01"},
        {"{\"SUCCESS\":[{\"CREDITS\":0.004}]}", "0"},
        {"{\"SUCCESS\":[{\"CREDITS\":-0.004}]}", "0"},
        {"{\"SUCCESS\":[{\"CREDITS\":-2.345}]}", "-2.35"},
        {"{\"SUCCESS\":[{\"CREDITS\":1234567.891}]}", "1234567.89"},
        {"{\"ERROR\":[{\"MESSAGE\":\"Invalid User!\"}]}", "0"},
    };
    const ApiClient client = service.client();
    for (const Case& c : cases) {
        service.answer("/api/credit.php", c.answer);
        EXPECT_EQ(client.balanceText(), c.text) << c.answer;
    }
}

TEST_F(ApiClientTest, ResultAndServiceListAreReturnedAsReceived)
{
    const std::string result = "{\"SUCCESS\":[{\"STATUS\":\"2\",\"CODE\":\"Model: \\u82f9\\u679c<br>\"}]}";
    service.answer("/api/r.php", result);
    service.answer("/api/service.php", "{\"SUCCESS\":[]}\xFF");
    const ApiClient client = service.client();
    EXPECT_EQ(client.result("41872305"), result);
    // The byte FF cannot occur in UTF-8. It comes back as the three bytes of the replacement
    // character U+FFFD, while the rest of the list is unchanged.
    EXPECT_EQ(client.serviceListText(), "{\"SUCCESS\":[]}\xEF\xBF\xBD");
}

// The server sees the client's port as remotePort, so equal ports mean that two requests used the
// same connection.
TEST_F(ApiClientTest, SharedClientReusesOneConnectionAndUnsharedDoesNot)
{
    service.answer("/api/r.php", "null");
    const ApiClient shared = service.client();
    const ApiClient copy = shared;  // copies keep using the same connections
    shared.checkLogin();
    copy.checkLogin();
    shared.result("1");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
    EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);

    const ApiClient unshared = service.client("demo", "k-1", ConnectionSharing::Off);
    unshared.checkLogin();
    unshared.checkLogin();
    // The record keeps growing, so the two unshared requests are at indices 3 and 4, after the
    // three shared ones.
    requests = service.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_NE(requests[4].remotePort, requests[3].remotePort);
}

// The client lends its sessions from one request to the next; a submission still gets a
// connection of its own every time, and nothing a server sets is sent back later.
TEST_F(ApiClientTest, SubmissionsNeverShareAConnectionWhenSessionsAreLent)
{
    service.answer("/api/r.php", "{\"SUCCESS\":[{\"STATUS\":\"1\",\"CODE\":\"\"}]}");
    service.answer("/api/p.php", "{\"SUCCESS\":[{\"MESSAGE\":\"Order received\",\"REFERENCEID\":41872311}]}");
    const ApiClient client = service.client();
    // The order of calls fixes the indices used below: results are requests 0 and 3, submissions
    // are 1, 2 and 4. Polls are placed between submissions so that an open connection is there to
    // be taken by mistake.
    client.result("1");
    EXPECT_EQ(client.submit("356796486317319", "9").text, "41872311");
    EXPECT_EQ(client.submit("356796486317320", "9").text, "41872311");
    client.result("1");
    EXPECT_EQ(client.submit("356796486317321", "9").text, "41872311");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].remotePort, requests[0].remotePort);  // polls reuse theirs
    // Each submission is compared with every other request, so it may share a connection neither
    // with a poll nor with another submission.
    for (const std::size_t submit : {1u, 2u, 4u}) {
        for (std::size_t other = 0; other < requests.size(); ++other) {
            if (other != submit) {
                EXPECT_NE(requests[submit].remotePort, requests[other].remotePort) << submit << " " << other;
            }
        }
    }
}

TEST(ApiClientLentSessions, NoCookieIsSentBackAndAnUnreachableServiceIsStillNotSent)
{
    LocalServer server;
    server.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content("{\"SUCCESS\":[{\"REFERENCEID\":41872305}]}", "text/html");
    });
    ASSERT_TRUE(server.start());
    const ApiClient client(AppSettings{server.baseUrl(), "demo", "k-1", ""});
    // The second round is the one that matters: by then both kinds of request have received a
    // Set-Cookie, and a session that kept it would send it back.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(client.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::Reference, "41872305"}));
        client.result("41872305");
    }
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.target;
    // The lent submit session has sent a request before; a refused connection is still known
    // as a request that never left.
    server.stop();
    EXPECT_EQ(client.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::NotSent, ""}));
    EXPECT_EQ(client.result("41872305"), "");
}

TEST(ApiClientTls, CaFileSettingTrustsASelfSignedService)
{
    // Declared before the server, so the directory with the certificate files is removed only
    // after the server has been destroyed.
    test::TempDir dir;
    const auto pair = test::makeSelfSignedCert(dir.path());
    ASSERT_TRUE(pair);
    LocalServer server(pair->certFile, pair->keyFile);
    server.server().Get("/api/r.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("null", "text/html");
    });
    ASSERT_TRUE(server.start());
    // Refused without the CA file: only real Windows checks that (wine's Schannel accepts it).
    if (!test::runningUnderWine()) {
        // A failed TLS handshake gives no body, so it shows up as NoAnswer and not as a refusal.
        EXPECT_EQ(ApiClient(AppSettings{server.baseUrl(), "demo", "k", ""}).checkLogin(), LoginOutcome::NoAnswer);
    }
    // The self-signed certificate is its own issuer, so naming it as the CA file is enough to
    // verify the server. The body null then counts as an accepted login.
    EXPECT_EQ(ApiClient(AppSettings{server.baseUrl(), "demo", "k", pair->certFile.string()}).checkLogin(),
              LoginOutcome::Accepted);
}

// Runs against the simulator's built-in configuration, which knows the user and key used as
// defaults here. A new simulator for each test means fresh orders, balance and counters.
class ApiClientSimulator : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    ApiClient client(const std::string& user = "demo", const std::string& key = "demo-key-0000") const
    {
        // The port is chosen in start(), so the address is read here, after SetUp, and not stored
        // earlier.
        return ApiClient(AppSettings{sim.baseUrl(), user, key, ""});
    }
    sim::Simulator sim;
};

TEST_F(ApiClientSimulator, LoginChecksUserAndKey)
{
    EXPECT_EQ(client().checkLogin(), LoginOutcome::Accepted);
    // An unknown user is reported as such although the key is a valid one for demo.
    EXPECT_EQ(client("nobody").checkLogin(), LoginOutcome::WrongUser);
    EXPECT_EQ(client("demo", "wrong").checkLogin(), LoginOutcome::WrongKey);
}

// A service that moved answers its old address with redirects: the login check follows them once
// and every later request goes to the new address. A submission is never sent on by a redirect:
// one that is answered with one may be charged, and was sent once.
TEST_F(ApiClientSimulator, RedirectsAreResolvedAtLoginAndNeverFollowedBySubmissions)
{
    LocalServer moved;
    moved.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        res.status = 301;
        // The target includes the query, so a followed redirect would reach the simulator as a
        // complete request. That makes the zero submit count below meaningful.
        res.set_header("Location", sim.baseUrl() + req.target);
    });
    ASSERT_TRUE(moved.start());

    // This client never logs in, so it has not learnt the new address and its submission really
    // meets the redirect.
    const ApiClient unresolved(AppSettings{moved.baseUrl(), "demo", "demo-key-0000", ""});
    EXPECT_EQ(unresolved.submit("356796486317319", "9"), (SubmitOutcome{SubmitKind::AnswerUnknown, ""}));
    EXPECT_EQ(sim.submitCount("356796486317319"), 0) << "the redirect was followed";

    const ApiClient api(AppSettings{moved.baseUrl(), "demo", "demo-key-0000", ""});
    const ApiClient copy = api;  // made before the login: copies share what it learns
    ASSERT_EQ(api.checkLogin(), LoginOutcome::Accepted);
    EXPECT_EQ(copy.baseUrl(), sim.baseUrl());
    // Taken after the login, which itself had to visit the old address. An unchanged count below
    // shows that the submission went straight to the new one.
    const std::size_t movedRequests = moved.requests().size();
    EXPECT_EQ(copy.submit("356796486317320", "9").kind, SubmitKind::Reference);
    EXPECT_EQ(sim.submitCount("356796486317320"), 1);
    EXPECT_EQ(moved.requests().size(), movedRequests);

    // The order is taken, then answered with 302 to the same address: asked once, may be charged.
    sim.queueFaults(sim::Endpoint::Submit, {sim::Fault::RedirectAfterOrder});
    EXPECT_EQ(api.submit("356796486317321", "9"), (SubmitOutcome{SubmitKind::AnswerUnknown, ""}));
    // Following the 302 would have sent the same submission again and made this 2.
    EXPECT_EQ(sim.submitCount("356796486317321"), 1);
}

TEST_F(ApiClientSimulator, SubmitAndPollUntilFinished)
{
    const ApiClient c = client();
    // The balance the built-in configuration gives demo, read before the submission can change it.
    EXPECT_EQ(c.balanceText(), "100");
    const std::string reference = c.submit("356796486317319", "9").text;
    // Has to come before the digit check, which an empty string would pass.
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(reference.find_first_not_of("0123456789"), std::string::npos) << reference;
    EXPECT_EQ(sim.submitCount("356796486317319"), 1);

    std::string answer;
    // Polls at most ten times without pausing. If no answer reports status 2, the last one is
    // still kept for the check after the loop.
    for (int poll = 0; poll < 10; ++poll) {
        answer = c.result(reference);
        // Accepts the status both as a string and as a number, since either form can stand in the
        // JSON.
        if (answer.find("\"STATUS\":\"2\"") != std::string::npos || answer.find("\"STATUS\":2") != std::string::npos)
            break;
    }
    EXPECT_NE(answer.find("\"CODE\""), std::string::npos) << answer;
    EXPECT_GE(sim.pollCount(reference), 1);
}

}  // namespace
}  // namespace tarvo
