/*
 * Runs chains of one submit and its result polls through libcurl and counts the transfers that
 * succeed, with the wall time and process CPU time they took. One loop gives each thread its own
 * blocking easy handle; the other keeps all transfers in one multi handle on the calling thread.
 * Both collect an answer into a string and choose the next request by searching that text. When
 * the time is up they let transfers in flight finish, so the measured seconds can exceed the
 * requested ones.
 */
#include "curl_floor.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "../cpu_time.h"

namespace tarvo::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollLimit = 10;

// libcurl may deliver one body in several pieces, hence the append. Returning any other number
// than the bytes received would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string submitUrl(const std::string& baseUrl, const std::string& serviceId, long long imei) {
    return baseUrl + "/api/p.php?user=bench&key=bench-key&imei=" + std::to_string(imei) + "&id=" + serviceId;
}

std::string resultUrl(const std::string& baseUrl, const std::string& reference) {
    return baseUrl + "/api/r.php?user=bench&id=" + reference + "&key=bench-key";
}

// body must outlive the handle's transfers, as libcurl keeps only the pointer. Gzip answers reach
// collect already unpacked, so the text searches work on them.
void setCommonOptions(CURL* curl, std::string* body) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

std::string referenceIn(const std::string& answer) {
    const auto at = answer.find("REFERENCEID\":");
    if (at == std::string::npos) return {};
    std::string reference;
    // 13 is the length of the text searched for. Non-digits before the number are skipped, so both
    // :123 and :"123" give 123, and the first non-digit after it ends the number.
    for (std::size_t i = at + 13; i < answer.size() && reference.size() < 20; ++i) {
        if (answer[i] >= '0' && answer[i] <= '9') reference += answer[i];
        else if (!reference.empty()) break;
    }
    return reference;
}

bool reportsFinished(const std::string& answer) {
    return answer.find("\"STATUS\":2") != std::string::npos || answer.find("\"STATUS\":\"2\"") != std::string::npos;
}

LoopFigures easyHandlePerThread(const std::string& baseUrl, const std::string& serviceId, int threads,
                                double seconds, bool freshSubmits, const std::string& headerLine) {
    std::atomic<long long> nextImei{360000000000000LL};
    std::atomic<long> total{0};
    std::atomic<bool> go{true};
    auto loop = [&] {
        CURL* curl = curl_easy_init();
        std::string body;
        setCommonOptions(curl, &body);
        curl_slist* headers = headerLine.empty() ? nullptr : curl_slist_append(nullptr, headerLine.c_str());
        if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        auto get = [&](const std::string& url, bool fresh) {
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // Options stay on an easy handle between transfers, so both are set each time: a poll
            // after a fresh submit has to switch them back to 0 to use a kept connection.
            curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
            return curl_easy_perform(curl) == CURLE_OK;
        };
        long n = 0;
        while (go.load()) {
            if (!get(submitUrl(baseUrl, serviceId, nextImei++), freshSubmits)) continue;
            ++n;
            const std::string reference = referenceIn(body);
            if (reference.empty()) continue;
            for (int poll = 0; poll < kPollLimit && go.load(); ++poll) {
                if (!get(resultUrl(baseUrl, reference), false)) break;
                ++n;
                if (reportsFinished(body)) break;
            }
        }
        // libcurl does not copy the header list, so it is freed only after the handle that points
        // to it.
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        total += n;
    };
    const CpuTime cpuStart = processCpuTime();
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(loop);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    go = false;
    for (auto& t : pool) t.join();
    LoopFigures figures;
    figures.seconds = secondsSince(start);
    figures.cpuSeconds = (processCpuTime() - cpuStart).total();
    figures.requests = total.load();
    return figures;
}

LoopFigures multiHandle(const std::string& baseUrl, const std::string& serviceId, int threads, double seconds) {
    struct Lane {
        CURL* curl = nullptr;
        std::string body;
        std::string reference;  // "" while submitting
        int polls = 0;
    };
    long long nextImei = 390000000000000LL;
    int active = 0;  // transfers in the multi handle
    CURLM* multi = curl_multi_init();
    // Sized once and never resized: libcurl holds pointers to each lane and its body, which a
    // reallocation would leave dangling.
    std::vector<Lane> lanes(static_cast<std::size_t>(threads));
    auto startRequest = [&](Lane& lane) {
        lane.body.clear();
        const std::string url = lane.reference.empty() ? submitUrl(baseUrl, serviceId, nextImei++)
                                                       : resultUrl(baseUrl, lane.reference);
        curl_easy_setopt(lane.curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(lane.curl, CURLOPT_PRIVATE, &lane);
        curl_multi_add_handle(multi, lane.curl);
        ++active;
    };
    const CpuTime cpuStart = processCpuTime();
    const auto start = Clock::now();
    for (Lane& lane : lanes) {
        lane.curl = curl_easy_init();
        setCommonOptions(lane.curl, &lane.body);
        startRequest(lane);
    }
    long requests = 0;
    bool over = false;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Lane* lane = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&lane));
            const bool ok = message->data.result == CURLE_OK;
            // The result is read above because the message does not survive removing its handle,
            // and the handle must be out of the multi handle before startRequest can add it again.
            curl_multi_remove_handle(multi, lane->curl);
            --active;
            if (ok) ++requests;
            // An empty reference makes the next request a submit. A submit answered with 123 leads
            // to polls of 123; the tenth unfinished one brings polls to 10 and clears it, as does
            // a failure or a finished answer.
            if (lane->reference.empty()) {
                lane->reference = ok ? referenceIn(lane->body) : std::string();
                lane->polls = 0;
            } else if (!ok || reportsFinished(lane->body) || ++lane->polls >= kPollLimit) {
                lane->reference.clear();
            }
            // Once over is set, lanes are not refilled, so active falls to 0 and the loop ends.
            if (!over) startRequest(*lane);
        }
        if (!over && secondsSince(start) >= seconds) over = true;
        if (over && active == 0) break;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    LoopFigures figures;
    figures.seconds = secondsSince(start);
    figures.cpuSeconds = (processCpuTime() - cpuStart).total();
    figures.requests = requests;
    for (Lane& lane : lanes) curl_easy_cleanup(lane.curl);
    curl_multi_cleanup(multi);
    return figures;
}

}  // namespace tarvo::bench
