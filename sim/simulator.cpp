/*
 * Runs an HTTP or HTTPS server on a thread of its own and answers the lookup endpoints through a
 * ServiceBackend. A request goes through serve: it is counted, held for the latency, given a
 * queued or rolled fault, and handed to the backend by dispatch unless a drop, a 500 or a garbage
 * page takes the place of the answer. The public methods change or read the same Impl while
 * handlers run on pool threads, so counters are atomic and the maps and the stop flag have
 * mutexes. A non-null server pointer marks the simulator as started; start sets it, and stop wakes
 * sleeping handlers, joins the thread and clears it.
 */
#include "sim/simulator.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>

#include "sim/connection_drop.h"
#include "sim/fault_dice.h"
#include "sim/growing_thread_pool.h"
#include "sim/service_backend.h"

namespace tarvo::sim {
namespace {

constexpr const char* kContentType = "text/html; charset=UTF-8";
// A request sleeping in a latency or slow pause keeps its worker thread for that whole time, so
// the pool has to allow for waiting requests as well as active ones.
constexpr int kServerThreads = 128;
constexpr int kListenBacklog = 256;

// cpp-httplib listens with a backlog of 5; many clients connecting at once then lose SYNs and
// wait a second for the retry. Listening again on the bound socket raises the backlog.
template <typename Base>
class WideBacklog : public Base {
public:
    using Base::Base;
    // Needs a bound socket, so start calls it between the bind and listen_after_bind; without a
    // socket it does nothing.
    void widenBacklog() {
        if (this->svr_sock_ != INVALID_SOCKET) ::listen(this->svr_sock_, kListenBacklog);
    }
};
using PlainServer = WideBacklog<httplib::Server>;

// cpp-httplib sets SO_REUSEPORT by default, which lets a second simulator bind a port that is
// already taken and silently share it. Only allow rebinding a port in TIME_WAIT.
void exclusivePort(socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    // On Windows SO_REUSEADDR would itself let two sockets share a port, hence the exclusive
    // option here.
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

using TlsServer = WideBacklog<httplib::SSLServer>;

const char* endpointName(Endpoint e) {
    switch (e) {
        case Endpoint::LoginCheck: return "login";
        case Endpoint::Result: return "result";
        case Endpoint::Submit: return "submit";
        case Endpoint::ServiceList: return "services";
        case Endpoint::Credit: return "credit";
        case Endpoint::Unknown: break;
    }
    return "unknown";
}

// Title and text go in unescaped, so they must already be valid HTML.
std::string htmlPage(int status, const char* title, const char* text) {
    return "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + title +
           "</title></head>\n<body>\n<h1>" + title + "</h1>\n<p>" + text +
           "</p>\n<hr>\n<address>Apache Server</address>\n</body></html>\n";
}

// The parameters of a request for a log line, with the key masked.
std::string describe(const httplib::Request& req) {
    std::string line = req.method + " " + req.path;
    char separator = '?';
    // Only a parameter named exactly "key" is masked. With id=5, key=k and user=demo the line
    // becomes "GET /api/r.php?id=5&key=***&user=demo".
    for (const auto& [name, value] : req.params) {
        line += separator;
        line += name + "=" + (name == "key" ? std::string("***") : value);
        separator = '&';
    }
    return line;
}

}  // namespace

struct Simulator::Impl {
    // Members are initialised in declaration order: seed, tlsCert and tlsKey are copied out before
    // config is moved into backend, and dice reads the finished seed. Declaring backend earlier
    // would leave them reading a moved-from config.
    explicit Impl(SimConfig config)
        : seed(config.seed),
          tlsCert(config.tlsCertFile),
          tlsKey(config.tlsKeyFile),
          backend(std::move(config)),
          dice(seed ^ 0x5EEDFA17ULL) {}

    std::uint64_t seed;
    std::string tlsCert;
    std::string tlsKey;
    ServiceBackend backend;
    FaultDice dice;
    // Holds a TlsServer or a PlainServer, as tls tells; start relies on that flag for its
    // downcast.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::string host = "127.0.0.1";
    int port = 0;
    bool tls = false;
    std::function<void(const std::string&)> log;

    std::mutex pauseMutex;
    std::condition_variable pauseWake;
    // Guarded by pauseMutex. stop sets it and start clears it, so the same object can be started
    // again.
    bool stopping = false;

    // Indexed by the numeric value of Endpoint, as faults is by Fault; a new enumerator needs a
    // larger array.
    std::array<std::atomic<int>, 6> requests{};
    // Submit requests per identifier, counted as they arrive (also those a fault then cuts off).
    std::mutex submitsMutex;
    // The transparent comparator lets submitCount search with a string_view without building a
    // string.
    std::map<std::string, int, std::less<>> submits;
    std::array<std::atomic<int>, 5> faults{};
    // Faults queued for the next requests of an endpoint.
    std::mutex queuedMutex;
    // Each endpoint has its own first-in, first-out queue. Entries outlast resetCounters and a
    // stop.
    std::map<Endpoint, std::deque<Fault>> queued;

    // Takes the oldest fault queued for the endpoint; nothing means that serve rolls the dice. A
    // used-up queue stays in the map, so an empty one must be checked for as well as a missing
    // one.
    std::optional<Fault> nextQueuedFault(Endpoint e) {
        std::lock_guard lock(queuedMutex);
        auto it = queued.find(e);
        if (it == queued.end() || it->second.empty()) return std::nullopt;
        const Fault fault = it->second.front();
        it->second.pop_front();
        return fault;
    }

    // Requests being worked on: arrived, not yet answered, and not inside a pause.
    std::atomic<int> busy{0};

    // The latency pause of a request that arrived at `start`: it follows changes of the latency
    // made meanwhile (a longer one holds requests already waiting), and ends at once on stop.
    void pauseForLatency(std::chrono::steady_clock::time_point start) {
        std::unique_lock lock(pauseMutex);
        for (;;) {
            // Read again on every wake-up, with the deadline counted from the arrival. A request
            // that arrived at 0 ms under a latency of 100 and is woken at 50 ms by a change to 300
            // waits until 300 ms; a change to 20 lets it go at once.
            const int latency = backend.latencyMs();
            const auto until = start + std::chrono::milliseconds(latency);
            if (stopping || latency <= 0 || std::chrono::steady_clock::now() >= until) return;
            pauseWake.wait_until(lock, until);
        }
    }

    // Sleeps, but wakes at once when the simulator stops.
    void pause(int ms) {
        std::unique_lock lock(pauseMutex);
        // The predicate matters because setLatencyMs notifies the same condition variable; without
        // it a latency change would cut a slow pause short.
        pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    Reply dispatch(Endpoint e, const httplib::Request& req) {
        // A missing parameter reads as an empty string, so the backend does the judging of absent
        // values.
        const auto p = [&](const char* name) { return req.get_param_value(name); };
        switch (e) {
            case Endpoint::LoginCheck: return backend.loginCheck(p("user"), p("key"));
            case Endpoint::Result: return backend.result(p("user"), p("key"), p("id"));
            case Endpoint::Submit: return backend.submit(p("user"), p("key"), p("imei"), p("id"));
            case Endpoint::ServiceList: return backend.serviceList(p("user"));
            case Endpoint::Credit: return backend.credit(p("user"), p("key"));
            case Endpoint::Unknown: break;
        }
        return {404, htmlPage(404, "Not Found", "The requested URL was not found on this server.")};
    }

    void serve(Endpoint e, const httplib::Request& req, httplib::Response& res) {
        // Counts in the destructor too, so an exception from the handler cannot leave busy too
        // high.
        struct Busy {
            std::atomic<int>& count;
            explicit Busy(std::atomic<int>& c) : count(c) { ++count; }
            ~Busy() { --count; }
        };
        std::optional<Busy> working(std::in_place, busy);
        const auto started = std::chrono::steady_clock::now();
        // Counted before the latency and the faults, so a request that is later dropped still
        // shows in requestCount.
        ++requests[static_cast<std::size_t>(e)];
        if (e == Endpoint::Submit) {
            std::lock_guard lock(submitsMutex);
            ++submits[req.get_param_value("imei")];
        }
        // Gives up the busy mark for the length of the wait and takes it again afterwards; the
        // optional exists to make this possible.
        const auto pausing = [&](auto&& wait) {
            working.reset();
            wait();
            working.emplace(busy);
        };
        if (backend.latencyMs() > 0) pausing([&] { pauseForLatency(started); });

        // Read after the latency pause, so rates changed during that wait already apply. The same
        // copy supplies slowMs, for a queued Slow as well.
        const FaultRates rates = backend.faults();
        FaultRoll roll;
        bool redirectAfterOrder = false;
        // A queued fault replaces the roll, so the dice do not advance for this request.
        // RedirectAfterOrder can come only from the queue.
        if (const std::optional<Fault> queuedFault = nextQueuedFault(e)) {
            redirectAfterOrder = *queuedFault == Fault::RedirectAfterOrder;
            roll.drop = *queuedFault == Fault::Drop;
            roll.http500 = *queuedFault == Fault::Http500;
            roll.garbage = *queuedFault == Fault::Garbage;
            roll.slow = *queuedFault == Fault::Slow;
        } else {
            roll = dice.roll(rates);
        }
        std::string note;
        // Stands apart from the chain below: after the pause the request is still answered
        // normally, or meets another fault if the roll set one too.
        if (roll.slow) {
            ++faults[static_cast<std::size_t>(Fault::Slow)];
            note += " [slow]";
            pausing([&] { pause(rates.slowMs); });
        }
        // The first flag set wins, in the order drop, 500, garbage. None of these branches calls
        // dispatch, so the backend sees nothing of the request.
        if (roll.drop) {
            ++faults[static_cast<std::size_t>(Fault::Drop)];
            note += " [drop]";
            // Cut the connection before anything is written; should that fail, the answer is
            // still cut short: a length is promised and the content never comes.
            shutdownConnection(req.local_port, req.remote_addr, req.remote_port);
            res.status = 200;
            res.set_content_provider(64, kContentType, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else if (roll.http500) {
            ++faults[static_cast<std::size_t>(Fault::Http500)];
            note += " [500]";
            res.status = 500;
            res.set_content(htmlPage(500, "Internal Server Error",
                                     "The server encountered an internal error or misconfiguration."),
                            kContentType);
        } else if (roll.garbage) {
            ++faults[static_cast<std::size_t>(Fault::Garbage)];
            note += " [garbage]";
            res.status = 200;
            res.set_content("<br />\n<b>Warning</b>:  mysqli_connect(): (HY000/2002): Connection refused in "
                            "<b>/var/www/html/api/db.php</b> on line <b>12</b><br />\n" +
                                htmlPage(200, "Service busy", "Please try again later."),
                            kContentType);
        } else if (redirectAfterOrder) {
            ++faults[static_cast<std::size_t>(Fault::RedirectAfterOrder)];
            note += " [302 after the order]";
            dispatch(e, req);  // the order is taken (and charged) all the same
            res.status = 302;
            // Points back at the same request, so a client that follows it submits again, on top
            // of the order already taken.
            res.set_header("Location", req.target);
            res.set_content(htmlPage(302, "Found", "The document has moved."), kContentType);
        } else {
            Reply reply = dispatch(e, req);
            res.status = reply.status;
            res.set_content(std::move(reply.body), kContentType);
        }
        // Runs on the thread that served the request, so calls to the sink can overlap. The time
        // counts from arrival and includes pauses; a dropped request is logged with status 200 and
        // the note [drop].
        if (log) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            log(std::string(endpointName(e)) + " " + describe(req) + " -> " + std::to_string(res.status) + " " +
                std::to_string(ms.count()) + "ms" + note);
        }
    }

    void routes() {
        // The server takes ownership of the pool returned here.
        server->new_task_queue = [] { return new GrowingThreadPool(kServerThreads); };
        // An idle keep-alive connection occupies a worker, so it is let go after two seconds.
        server->set_keep_alive_timeout(2);
        server->set_tcp_nodelay(true);
        server->set_socket_options(exclusivePort);
        // One path serves two endpoints: id=0 is the login check, while another id, or none,
        // counts as a result poll.
        server->Get(R"(/api/r\.php)", [this](const httplib::Request& req, httplib::Response& res) {
            serve(req.get_param_value("id") == "0" ? Endpoint::LoginCheck : Endpoint::Result, req, res);
        });
        server->Get(R"(/api/p\.php)", [this](const httplib::Request& req, httplib::Response& res) {
            serve(Endpoint::Submit, req, res);
        });
        server->Get(R"(/api/service\.php)", [this](const httplib::Request& req, httplib::Response& res) {
            serve(Endpoint::ServiceList, req, res);
        });
        server->Get(R"(/api/credit\.php)", [this](const httplib::Request& req, httplib::Response& res) {
            serve(Endpoint::Credit, req, res);
        });
        // Handlers are tried in the order they were registered, so this catch-all must stay last
        // or it would hide the others.
        server->Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            serve(Endpoint::Unknown, req, res);
        });
    }
};

Simulator::Simulator(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Destroying a thread that is still joinable would terminate the program, so the server is stopped
// and joined first.
Simulator::~Simulator() { stop(); }

// Returns false without touching anything if already started. Every later failure clears the
// server again, so another start can be tried.
bool Simulator::start(std::string host, int port) {
    if (impl_->server) return false;
    Impl& m = *impl_;
    // A certificate without a key, or a key without a certificate, means plain HTTP.
    m.tls = !m.tlsCert.empty() && !m.tlsKey.empty();
    if (m.tls) m.server = std::make_unique<TlsServer>(m.tlsCert.c_str(), m.tlsKey.c_str());
    else m.server = std::make_unique<PlainServer>();
    // A TLS server is invalid when its certificate or key could not be loaded.
    if (!m.server->is_valid()) {
        m.server.reset();
        return false;
    }
    {
        std::lock_guard lock(m.pauseMutex);
        // After an earlier stop the flag is still set, and every pause would end at once.
        m.stopping = false;
    }
    m.routes();
    // Both forms yield the port or -1: port 0 lets the system choose one, while 8080 gives 8080 or
    // -1.
    const int bound = port == 0 ? m.server->bind_to_any_port(host) : (m.server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        m.server.reset();
        return false;
    }
    if (m.tls) static_cast<TlsServer*>(m.server.get())->widenBacklog();
    else static_cast<PlainServer*>(m.server.get())->widenBacklog();
    m.host = std::move(host);
    m.port = bound;
    // The thread uses a plain pointer, which stays valid because stop joins the thread before it
    // destroys the server.
    httplib::Server* server = m.server.get();
    m.thread = std::thread([server] { server->listen_after_bind(); });
    // Waits up to about one second (500 times 2 ms), so a true result means that the server is
    // already running.
    for (int i = 0; i < 500 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!server->is_running()) {
        stop();
        return false;
    }
    return true;
}

// The order matters: the flag is set under the mutex so that no waiter misses it, pauses are woken
// so that handlers do not sleep out their time (5000 ms by default for a slow one), and the server
// is destroyed only after the join. A second call finds no server and returns.
void Simulator::stop() {
    Impl& m = *impl_;
    if (!m.server) return;
    {
        std::lock_guard lock(m.pauseMutex);
        m.stopping = true;
    }
    m.pauseWake.notify_all();
    m.server->stop();
    if (m.thread.joinable()) m.thread.join();
    m.server.reset();
}

bool Simulator::isRunning() const { return impl_->server && impl_->server->is_running(); }

// Zero until a start has bound a port; after stop the last port is kept, as is the host.
int Simulator::port() const { return impl_->port; }

std::string Simulator::host() const { return impl_->host; }

bool Simulator::usesTls() const { return impl_->tls; }

std::string Simulator::baseUrl() const {
    std::string host = impl_->host;
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
    else if (host == "::") host = "[::1]";
    else if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return std::string(impl_->tls ? "https://" : "http://") + host + ":" + std::to_string(impl_->port);
}

void Simulator::setFaults(const FaultRates& rates) { impl_->backend.setFaults(rates); }

// Appends to what is already queued, one fault per request. After {Drop, Slow} the endpoint's next
// request is dropped, the one after it is slow, and the third goes back to the dice.
void Simulator::queueFaults(Endpoint endpoint, std::vector<Fault> faults) {
    std::lock_guard lock(impl_->queuedMutex);
    auto& queue = impl_->queued[endpoint];
    queue.insert(queue.end(), faults.begin(), faults.end());
}

void Simulator::setLatencyMs(int ms) {
    // Stored before the notification, so a woken request reads the new value. Taking pauseMutex
    // then closes the gap between a waiter's reading of the old latency and its going to sleep.
    impl_->backend.setLatencyMs(ms);
    std::lock_guard lock(impl_->pauseMutex);  // requests in their latency pause look again
    impl_->pauseWake.notify_all();
}

// Zero does not mean that no request is open: those inside a pause are left out.
int Simulator::busyRequests() const { return impl_->busy; }

void Simulator::setCredit(std::string_view user, double credit) {
    // Credit is kept in millionths, so 12.5 becomes 12500000; rounding keeps binary fractions from
    // losing a unit.
    impl_->backend.setCredit(user, std::llround(credit * 1e6));
}

void Simulator::setScenario(const std::string& identifier, Scenario scenario) {
    impl_->backend.setScenario(identifier, std::move(scenario));
}

void Simulator::setLogSink(std::function<void(const std::string&)> sink) { impl_->log = std::move(sink); }

int Simulator::requestCount(Endpoint endpoint) const { return impl_->requests[static_cast<std::size_t>(endpoint)]; }

// Includes requests for unknown paths. The counters are read one by one, so the sum is no exact
// snapshot while requests arrive.
int Simulator::totalRequests() const {
    int total = 0;
    for (const auto& n : impl_->requests) total += n;
    return total;
}

int Simulator::faultCount(Fault fault) const { return impl_->faults[static_cast<std::size_t>(fault)]; }

int Simulator::submitCount(std::string_view identifier) const {
    std::lock_guard lock(impl_->submitsMutex);
    const auto it = impl_->submits.find(identifier);
    return it == impl_->submits.end() ? 0 : it->second;
}

// Returns a copy made under the lock, so the caller can walk it while new submits are counted.
std::map<std::string, int, std::less<>> Simulator::submitCounts() const {
    std::lock_guard lock(impl_->submitsMutex);
    return impl_->submits;
}

// Empty when the backend reports no credit for the user, which differs from a credit of zero.
std::optional<double> Simulator::credit(std::string_view user) const {
    auto micros = impl_->backend.creditMicros(user);
    if (!micros) return std::nullopt;
    return static_cast<double>(*micros) / 1e6;
}

std::vector<std::string> Simulator::referenceIds() const { return impl_->backend.referenceIds(); }

std::vector<std::string> Simulator::referenceIdsFor(std::string_view identifier) const {
    return impl_->backend.referenceIdsFor(identifier);
}

int Simulator::pollCount(std::string_view referenceId) const { return impl_->backend.pollCount(referenceId); }

// Leaves busy alone, since requests in progress still have to count themselves out; clearing it
// would drive it below zero. Queued faults stay as well.
void Simulator::resetCounters() {
    for (auto& n : impl_->requests) n = 0;
    for (auto& n : impl_->faults) n = 0;
    {
        std::lock_guard lock(impl_->submitsMutex);
        impl_->submits.clear();
    }
    impl_->backend.resetCounters();
}

}  // namespace tarvo::sim
