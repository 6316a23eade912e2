#include "archive/result_archive.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "core/path_text.h"

namespace tarvo {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// After a commit the writer gathers new items this long before the next one (unless a flush
// or the end asks sooner): one transaction for many results keeps a batch's cost low.
constexpr auto kGroupWindow = std::chrono::milliseconds(250);

constexpr const char* kFormat = "tarvo-results-1";

constexpr const char* kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
    "INSERT INTO meta VALUES('format','tarvo-results-1');"
    "CREATE TABLE results("
    " id INTEGER PRIMARY KEY,"
    " identifier TEXT NOT NULL,"
    " service TEXT NOT NULL,"
    " ordered INTEGER NOT NULL DEFAULT 0,"
    " time INTEGER NOT NULL,"
    " reference TEXT NOT NULL DEFAULT '',"
    " status TEXT NOT NULL DEFAULT '',"
    " result TEXT NOT NULL DEFAULT '',"
    " price INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX results_identifier ON results(identifier, time);"
    "CREATE UNIQUE INDEX results_order ON results(service, reference) WHERE reference <> '';"
    "CREATE TABLE services(service TEXT PRIMARY KEY, name TEXT NOT NULL) WITHOUT ROWID;";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db) sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    int step() { return sqlite3_step(stmt_); }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr const char* kSelectColumns =
    "SELECT r.identifier, r.service, coalesce(s.name, ''), r.ordered, r.time, r.reference, r.status, r.result, "
    "r.price FROM results r LEFT JOIN services s ON s.service = r.service ";

ArchivedResult readEntry(const Statement& row) {
    ArchivedResult entry;
    entry.identifier = row.text(0);
    entry.serviceId = row.text(1);
    entry.serviceName = row.text(2);
    entry.orderedAt = row.integer(3);
    entry.time = row.integer(4);
    entry.reference = row.text(5);
    entry.status = row.text(6);
    entry.result = row.text(7);
    entry.price = Money::fromThousandths(row.integer(8));
    return entry;
}

}  // namespace

ResultArchive::ResultArchive(std::filesystem::path file, Mode mode) : file_(std::move(file)) {
    if (mode == Mode::Append && openWriter()) writerThread_ = std::thread([this] { writerLoop(); });
}

ResultArchive::~ResultArchive() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    sqlite3_close(writer_);
    sqlite3_close(reader_);
}

bool ResultArchive::isOpen() const {
    std::lock_guard guard(mutex_);
    return failure_.empty();
}

std::string ResultArchive::failure() const {
    std::lock_guard guard(mutex_);
    return failure_;
}

void ResultArchive::setFailure(const std::string& text) {
    std::lock_guard guard(mutex_);
    if (failure_.empty()) failure_ = "结果存档 " + pathToUtf8(file_) + " 无法写入：" + text;
}

// A new file gets the tables; an existing one must carry our format mark (it is never changed
// otherwise).
bool ResultArchive::ensureSchema(sqlite3* db) {
    bool empty = false;
    {
        Statement count(db, "SELECT count(*) FROM sqlite_master");
        if (!count || count.step() != SQLITE_ROW) return false;
        empty = count.integer(0) == 0;
    }
    if (empty && !exec(db, "BEGIN IMMEDIATE;")) return false;
    if (empty) {
        // Another process may have created the tables meanwhile.
        Statement again(db, "SELECT count(*) FROM sqlite_master");
        const bool stillEmpty = again && again.step() == SQLITE_ROW && again.integer(0) == 0;
        again.reset();
        if (stillEmpty && !exec(db, kSchema)) {
            exec(db, "ROLLBACK;");
            return false;
        }
        if (!exec(db, "COMMIT;")) return false;
    }
    Statement format(db, "SELECT value FROM meta WHERE key='format'");
    return format && format.step() == SQLITE_ROW && format.text(0) == kFormat;
}

bool ResultArchive::openWriter() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const std::string name = pathToUtf8(file_);
    if (sqlite3_open_v2(name.c_str(), &writer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        setFailure(writer_ ? sqlite3_errmsg(writer_) : "cannot open the file");
        sqlite3_close(writer_);
        writer_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(writer_, kBusyTimeoutMs);
    if (!ensureSchema(writer_)) {
        setFailure("这不是本程序的结果存档，或文件已损坏（文件保持原样）");
        sqlite3_close(writer_);
        writer_ = nullptr;
        return false;
    }
    // WAL keeps every committed transaction when the process is killed and lets readers of
    // other processes go on while one appends; NORMAL skips the fsync per commit (power loss only).
    if (!exec(writer_, "PRAGMA journal_mode=WAL;") || !exec(writer_, "PRAGMA synchronous=NORMAL;")) {
        setFailure(sqlite3_errmsg(writer_));
        sqlite3_close(writer_);
        writer_ = nullptr;
        return false;
    }
    return true;
}

void ResultArchive::nameService(const std::string& serviceId, const std::string& serviceName) {
    ArchivedResult entry;
    entry.serviceId = serviceId;
    entry.serviceName = serviceName;
    {
        std::lock_guard guard(mutex_);
        if (!writer_) return;
        queue_.push_back({Pending::Kind::Name, std::move(entry)});
        ++queuedCount_;
    }
    wake_.notify_one();
}

void ResultArchive::appendOrder(const ArchivedResult& order) {
    {
        std::lock_guard guard(mutex_);
        if (!writer_) return;
        queue_.push_back({Pending::Kind::Order, order});
        ++queuedCount_;
    }
    wake_.notify_one();
}

void ResultArchive::appendResult(const ArchivedResult& result) {
    {
        std::lock_guard guard(mutex_);
        if (!writer_) return;
        queue_.push_back({Pending::Kind::Result, result});
        ++queuedCount_;
    }
    wake_.notify_one();
}

bool ResultArchive::flush() {
    std::unique_lock lock(mutex_);
    if (!writer_) return false;
    const std::uint64_t target = queuedCount_;
    flushWanted_ = true;
    wake_.notify_one();
    committed_.wait(lock, [&] { return committedCount_ >= target; });
    return lastCommitOk_;
}

void ResultArchive::writerLoop() {
    for (;;) {
        std::deque<Pending> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || flushWanted_; });
            if (queue_.empty() && stopping_) return;
            flushWanted_ = false;
            batch.swap(queue_);
        }
        const std::size_t count = batch.size();
        const bool ok = count == 0 || commit(batch);
        {
            std::unique_lock lock(mutex_);
            committedCount_ += count;
            lastCommitOk_ = ok;
            committed_.notify_all();
            wake_.wait_for(lock, kGroupWindow, [this] { return stopping_ || flushWanted_; });
        }
    }
}

bool ResultArchive::commit(std::deque<Pending>& batch) {
    Statement name(writer_,
                   "INSERT INTO services(service, name) VALUES(?1, ?2) ON CONFLICT(service) DO UPDATE SET name = "
                   "excluded.name");
    Statement order(writer_,
                    "INSERT INTO results(identifier, service, ordered, time, reference, status, price) "
                    "VALUES(?1, ?2, ?3, ?3, ?4, ?5, ?6) ON CONFLICT(service, reference) WHERE reference <> '' DO NOTHING");
    Statement result(writer_,
                     "INSERT INTO results(identifier, service, ordered, time, reference, status, result, price) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(service, reference) WHERE reference <> '' "
                     "DO UPDATE SET time = excluded.time, status = excluded.status, result = excluded.result");
    if (!name || !order || !result || !exec(writer_, "BEGIN IMMEDIATE;")) {
        setFailure(sqlite3_errmsg(writer_));
        return false;
    }
    // An order whose result is in the same transaction is written once, as the finished entry
    // carrying the order's time: one insert and one set of index entries instead of two.
    using OrderKey = std::pair<std::string_view, std::string_view>;  // service, reference
    std::map<OrderKey, std::int64_t> completedOrders;                // → the order's time, 0 unseen
    for (const Pending& item : batch) {
        if (item.kind == Pending::Kind::Result && !item.entry.reference.empty()) {
            completedOrders.emplace(OrderKey{item.entry.serviceId, item.entry.reference}, 0);
        }
    }
    bool ok = true;
    for (const Pending& item : batch) {
        const ArchivedResult& e = item.entry;
        const std::int64_t time = e.time != 0 ? e.time : nowSeconds();
        std::int64_t orderedAt = e.orderedAt;
        if (item.kind != Pending::Kind::Name && !e.reference.empty()) {
            const auto completed = completedOrders.find(OrderKey{e.serviceId, e.reference});
            if (completed != completedOrders.end()) {
                if (item.kind == Pending::Kind::Order) {
                    if (completed->second == 0) completed->second = orderedAt != 0 ? orderedAt : time;
                    continue;
                }
                if (orderedAt == 0) orderedAt = completed->second;
            }
        }
        Statement& s = item.kind == Pending::Kind::Name ? name : item.kind == Pending::Kind::Order ? order : result;
        s.reset();
        switch (item.kind) {
        case Pending::Kind::Name:
            s.bind(1, e.serviceId);
            s.bind(2, e.serviceName);
            break;
        case Pending::Kind::Order:
            s.bind(1, e.identifier);
            s.bind(2, e.serviceId);
            s.bind(3, e.orderedAt != 0 ? e.orderedAt : time);
            s.bind(4, e.reference);
            s.bind(5, e.status);
            s.bind(6, e.price.thousandths());
            break;
        case Pending::Kind::Result:
            s.bind(1, e.identifier);
            s.bind(2, e.serviceId);
            s.bind(3, orderedAt);
            s.bind(4, time);
            s.bind(5, e.reference);
            s.bind(6, e.status);
            s.bind(7, e.result);
            s.bind(8, e.price.thousandths());
            break;
        }
        if (s.step() != SQLITE_DONE) {
            ok = false;
            break;
        }
    }
    if (ok && exec(writer_, "COMMIT;")) return true;
    setFailure(sqlite3_errmsg(writer_));
    exec(writer_, "ROLLBACK;");
    return false;
}

sqlite3* ResultArchive::reader() const {
    if (reader_) return reader_;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return nullptr;
    const std::string name = pathToUtf8(file_);
    if (sqlite3_open_v2(name.c_str(), &reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(reader_);
        reader_ = nullptr;
        return nullptr;
    }
    sqlite3_busy_timeout(reader_, kBusyTimeoutMs);
    Statement format(reader_, "SELECT value FROM meta WHERE key='format'");
    if (!format || format.step() != SQLITE_ROW || format.text(0) != kFormat) {
        sqlite3_close(reader_);
        reader_ = nullptr;
    }
    return reader_;
}

std::vector<ArchivedResult> ResultArchive::find(const std::vector<std::string>& identifiers) const {
    std::vector<ArchivedResult> found;
    std::lock_guard guard(readMutex_);
    Statement query(reader(), (std::string(kSelectColumns) + "WHERE r.identifier = ?1 ORDER BY r.time, r.id").c_str());
    if (!query) return found;
    exec(reader_, "BEGIN;");  // one snapshot for the whole list
    for (const std::string& identifier : identifiers) {
        query.reset();
        query.bind(1, identifier);
        while (query.step() == SQLITE_ROW) found.push_back(readEntry(query));
    }
    exec(reader_, "COMMIT;");
    return found;
}

std::map<std::string, ArchivedResult> ResultArchive::latestFinished(const std::vector<std::string>& identifiers,
                                                                    const std::string& serviceId) const {
    std::map<std::string, ArchivedResult> found;
    std::lock_guard guard(readMutex_);
    Statement query(reader(), (std::string(kSelectColumns) +
                               "WHERE r.identifier = ?1 AND r.status IN ('完成', '拒绝') AND (?2 = '' OR r.service = ?2) "
                               "ORDER BY r.time DESC, r.id DESC "
                               "LIMIT 1")
                                  .c_str());
    if (!query) return found;
    exec(reader_, "BEGIN;");
    for (const std::string& identifier : identifiers) {
        query.reset();
        query.bind(1, identifier);
        query.bind(2, serviceId);
        if (query.step() == SQLITE_ROW) found.emplace(identifier, readEntry(query));
    }
    exec(reader_, "COMMIT;");
    return found;
}

std::vector<SpentDay> ResultArchive::spent(std::int64_t since, const std::string& serviceId) const {
    std::vector<SpentDay> days;
    std::lock_guard guard(readMutex_);
    Statement query(reader(),
                    "SELECT date(coalesce(nullif(r.ordered, 0), r.time), 'unixepoch', 'localtime') AS day, r.service, "
                    "coalesce(s.name, ''), count(*), sum(r.price) FROM results r LEFT JOIN services s ON s.service = "
                    "r.service WHERE r.reference <> '' AND coalesce(nullif(r.ordered, 0), r.time) >= ?1 AND (?2 = '' "
                    "OR r.service = ?2) GROUP BY day, r.service ORDER BY day, r.service");
    if (!query) return days;
    query.bind(1, since);
    query.bind(2, serviceId);
    while (query.step() == SQLITE_ROW) {
        days.push_back({query.text(0), query.text(1), query.text(2), static_cast<int>(query.integer(3)),
                        Money::fromThousandths(query.integer(4))});
    }
    return days;
}

}  // namespace tarvo
