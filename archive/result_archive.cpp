#include "archive/result_archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/path_text.h"

namespace tarvo {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// After a commit the writer gathers new items this long before the next one (unless a flush
// or the end asks sooner): one transaction for many results keeps a batch's cost low.
constexpr auto kGroupWindow = std::chrono::milliseconds(250);

// The format mark in the meta table. Every program refuses a file whose mark it does not know,
// so an older program never writes into a file of a later format (whose unique keys it would
// get wrong); this one brings a file of format 1 up to format 2 in place.
//   1: one entry per (service, reference number)
//   2: one entry per (service, identifier, reference number); the marks of each service's history
constexpr const char* kFormat = "tarvo-results-2";
constexpr const char* kFormatPrefix = "tarvo-results-";
constexpr int kFormatNumber = 2;

constexpr const char* kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
    "INSERT INTO meta VALUES('format','tarvo-results-2');"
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
    "CREATE UNIQUE INDEX results_order ON results(service, identifier, reference) WHERE reference <> '';"
    "CREATE TABLE services(service TEXT PRIMARY KEY, name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE history_marks(service TEXT PRIMARY KEY, cleared INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;";

// Format 1 to 2, in one transaction: the entries stay as they are (each was unique by service
// and reference, so it is unique by service, identifier and reference too).
constexpr const char* kFrom1To2 =
    "DROP INDEX results_order;"
    "CREATE UNIQUE INDEX results_order ON results(service, identifier, reference) WHERE reference <> '';"
    "CREATE TABLE history_marks(service TEXT PRIMARY KEY, cleared INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
    "UPDATE meta SET value = 'tarvo-results-2' WHERE key = 'format';";

// Identifiers bound per lookup (below SQLite's smallest limit of bound values, 999).
constexpr std::size_t kIdentifiersPerLookup = 500;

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
// The same columns and then the entry's position (column 9).
constexpr const char* kSelectColumnsAndId =
    "SELECT r.identifier, r.service, coalesce(s.name, ''), r.ordered, r.time, r.reference, r.status, r.result, "
    "r.price, r.id FROM results r LEFT JOIN services s ON s.service = r.service ";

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

// The number of a file's format mark ("tarvo-results-N"); 0 for a file that is not ours.
int formatNumber(sqlite3* db) {
    Statement format(db, "SELECT value FROM meta WHERE key='format'");
    if (!format || format.step() != SQLITE_ROW) return 0;
    const std::string text = format.text(0);
    const std::string_view prefix = kFormatPrefix;
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return 0;
    int number = 0;
    for (std::size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || number > 100000) return 0;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

std::string newerFormatProblem() {
    return "它由较新版本的Tarvo查询写入，本版本不认识它的格式，不会改动它（文件保持原样）。请升级本程序后再使用它";
}

constexpr const char* kReadOnlyProblem =
    "文件或它所在的磁盘是只读的（文件保持原样，其中的记录都还在）。请检查磁盘是否写保护、文件是否设为只读";
constexpr const char* kNotOursProblem = "这不是本程序的结果存档，或文件已损坏（文件保持原样）";

// Runs `lookup` for every slice of at most kIdentifiersPerLookup identifiers: the statement is
// made once per slice size from `sqlHead` + "(?n, ?n+1, …)" + `sqlTail`, with the identifiers
// bound from `firstIdentifierParameter` on; `bindRest` binds the other parameters.
template <typename BindRest, typename EachRow>
void lookUpBySlices(sqlite3* db, const std::vector<std::string>& identifiers, const std::string& sqlHead,
                    const std::string& sqlTail, int firstIdentifierParameter, BindRest bindRest, EachRow eachRow) {
    std::unique_ptr<Statement> query;
    std::size_t preparedFor = 0;
    for (std::size_t start = 0; start < identifiers.size(); start += kIdentifiersPerLookup) {
        const std::size_t count = std::min(kIdentifiersPerLookup, identifiers.size() - start);
        if (!query || preparedFor != count) {
            std::string sql = sqlHead + "(";
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) sql += ',';
                sql += '?' + std::to_string(firstIdentifierParameter + static_cast<int>(i));
            }
            sql += ")" + sqlTail;
            query = std::make_unique<Statement>(db, sql.c_str());
            preparedFor = count;
            if (!*query) return;
        } else {
            query->reset();
        }
        bindRest(*query);
        for (std::size_t i = 0; i < count; ++i) query->bind(firstIdentifierParameter + static_cast<int>(i), identifiers[start + i]);
        while (query->step() == SQLITE_ROW) eachRow(*query);
    }
}

std::vector<std::string> distinctIdentifiers(const std::vector<ArchivedResult>& rows) {
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    std::vector<std::string> identifiers;
    for (const ArchivedResult& row : rows) {
        if (seen.insert(row.identifier).second) identifiers.push_back(row.identifier);
    }
    return identifiers;
}

}  // namespace

ResultArchive::ResultArchive(std::filesystem::path file, Mode mode) : file_(std::move(file)) {
    if (mode == Mode::Append) {
        if (openWriter()) writerThread_ = std::thread([this] { writerLoop(); });
        return;
    }
    // A file that is there but cannot be read says why (a missing one finds nothing, quietly).
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    std::lock_guard guard(readMutex_);
    if (reader()) return;
    std::lock_guard failureGuard(mutex_);
    failure_ = "结果存档 " + pathToUtf8(file_) + " 无法读取：" + readProblem_;
}

ResultArchive::~ResultArchive() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    // The reader first: the writer, closing last, folds the write-ahead log into the file (a
    // read-only connection closing last cannot).
    sqlite3_close(reader_);
    sqlite3_close(writer_);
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

// A new file gets the tables; a file of format 1 is brought up to this format; any other file
// must carry this format's mark and is never changed otherwise.
bool ResultArchive::ensureSchema(sqlite3* db, std::string* problem) {
    *problem = kNotOursProblem;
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
    int number = formatNumber(db);
    if (number == 1) {
        if (!exec(db, "BEGIN IMMEDIATE;")) {
            *problem = std::string("无法升级为新格式：") + sqlite3_errmsg(db) + "（文件保持原样）";
            return false;
        }
        // Another process may have brought it up meanwhile.
        if (formatNumber(db) == 1 && !exec(db, kFrom1To2)) {
            *problem = std::string("无法升级为新格式：") + sqlite3_errmsg(db) + "（文件保持原样）";
            exec(db, "ROLLBACK;");
            return false;
        }
        if (!exec(db, "COMMIT;")) {
            *problem = std::string("无法升级为新格式：") + sqlite3_errmsg(db) + "（文件保持原样）";
            exec(db, "ROLLBACK;");
            return false;
        }
        number = formatNumber(db);
    }
    if (number > kFormatNumber) *problem = newerFormatProblem();
    return number == kFormatNumber;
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
    // A file the system lets us only read (a read-only disk or file) is opened read-only: said
    // as such, not as a file that is not ours, which would invite deleting a good archive.
    if (sqlite3_db_readonly(writer_, "main") == 1) {
        setFailure(kReadOnlyProblem);
        sqlite3_close(writer_);
        writer_ = nullptr;
        return false;
    }
    std::string problem;
    if (!ensureSchema(writer_, &problem)) {
        setFailure(problem);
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

void ResultArchive::queue(Pending item) {
    {
        std::lock_guard guard(mutex_);
        if (!writer_) return;
        queue_.push_back(std::move(item));
        ++queuedCount_;
    }
    wake_.notify_one();
}

void ResultArchive::nameService(const std::string& serviceId, const std::string& serviceName) {
    ArchivedResult entry;
    entry.serviceId = serviceId;
    entry.serviceName = serviceName;
    queue({Pending::Kind::Name, std::move(entry)});
}

void ResultArchive::appendOrder(const ArchivedResult& order) { queue({Pending::Kind::Order, order}); }

void ResultArchive::appendResult(const ArchivedResult& result) { queue({Pending::Kind::Result, result}); }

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
                    "VALUES(?1, ?2, ?3, ?3, ?4, ?5, ?6) "
                    "ON CONFLICT(service, identifier, reference) WHERE reference <> '' DO NOTHING");
    Statement result(writer_,
                     "INSERT INTO results(identifier, service, ordered, time, reference, status, result, price) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                     "ON CONFLICT(service, identifier, reference) WHERE reference <> '' "
                     "DO UPDATE SET time = excluded.time, status = excluded.status, result = excluded.result");
    // A mark is the newest entry's position when it is written: the entries written before it in
    // the same transaction count as before it.
    Statement cleared(writer_,
                      "INSERT INTO history_marks(service, cleared) VALUES(?1, (SELECT coalesce(max(id), 0) FROM "
                      "results)) ON CONFLICT(service) DO UPDATE SET cleared = excluded.cleared");
    Statement lost(writer_,
                   "INSERT INTO history_marks(service, lost) VALUES(?1, (SELECT coalesce(max(id), 0) FROM results)) "
                   "ON CONFLICT(service) DO UPDATE SET lost = excluded.lost");
    if (!name || !order || !result || !cleared || !lost || !exec(writer_, "BEGIN IMMEDIATE;")) {
        setFailure(sqlite3_errmsg(writer_));
        return false;
    }
    // An order whose result is in the same transaction is written once, as the finished entry
    // carrying the order's time: one insert and one set of index entries instead of two. Not
    // across a mark, which must find the order written before it.
    using OrderKey = std::tuple<std::string_view, std::string_view, std::string_view>;  // service, identifier, reference
    std::map<OrderKey, std::int64_t> completedOrders;  // → the order's time, 0 unseen
    const bool marked = std::any_of(batch.begin(), batch.end(), [](const Pending& item) {
        return item.kind == Pending::Kind::Cleared || item.kind == Pending::Kind::Lost;
    });
    for (const Pending& item : batch) {
        if (!marked && item.kind == Pending::Kind::Result && !item.entry.reference.empty()) {
            completedOrders.emplace(OrderKey{item.entry.serviceId, item.entry.identifier, item.entry.reference}, 0);
        }
    }
    bool ok = true;
    for (const Pending& item : batch) {
        const ArchivedResult& e = item.entry;
        const std::int64_t time = e.time != 0 ? e.time : nowSeconds();
        std::int64_t orderedAt = e.orderedAt;
        if ((item.kind == Pending::Kind::Order || item.kind == Pending::Kind::Result) && !e.reference.empty()) {
            const auto completed = completedOrders.find(OrderKey{e.serviceId, e.identifier, e.reference});
            if (completed != completedOrders.end()) {
                if (item.kind == Pending::Kind::Order) {
                    if (completed->second == 0) completed->second = orderedAt != 0 ? orderedAt : time;
                    continue;
                }
                if (orderedAt == 0) orderedAt = completed->second;
            }
        }
        Statement* s = nullptr;
        switch (item.kind) {
        case Pending::Kind::Name:
            s = &name;
            s->reset();
            s->bind(1, e.serviceId);
            s->bind(2, e.serviceName);
            break;
        case Pending::Kind::Order:
            s = &order;
            s->reset();
            s->bind(1, e.identifier);
            s->bind(2, e.serviceId);
            s->bind(3, e.orderedAt != 0 ? e.orderedAt : time);
            s->bind(4, e.reference);
            s->bind(5, e.status);
            s->bind(6, e.price.thousandths());
            break;
        case Pending::Kind::Result:
            s = &result;
            s->reset();
            s->bind(1, e.identifier);
            s->bind(2, e.serviceId);
            s->bind(3, orderedAt);
            s->bind(4, time);
            s->bind(5, e.reference);
            s->bind(6, e.status);
            s->bind(7, e.result);
            s->bind(8, e.price.thousandths());
            break;
        case Pending::Kind::Cleared:
        case Pending::Kind::Lost:
            s = item.kind == Pending::Kind::Cleared ? &cleared : &lost;
            s->reset();
            s->bind(1, e.serviceId);
            break;
        }
        if (s->step() != SQLITE_DONE) {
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
        readProblem_ = reader_ ? sqlite3_errmsg(reader_) : "cannot open the file";
        sqlite3_close(reader_);
        reader_ = nullptr;
        return nullptr;
    }
    sqlite3_busy_timeout(reader_, kBusyTimeoutMs);
    // Format 1 reads like this one (same columns); its orders are one per reference number.
    const int number = formatNumber(reader_);
    if (number < 1 || number > kFormatNumber) {
        readProblem_ = number > kFormatNumber ? newerFormatProblem() : kNotOursProblem;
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

// The archive's orders of the rows' identifiers are read by slices of identifiers in one
// snapshot and set against the rows; only what is missing goes to the writer.
ArchiveCatchUp ResultArchive::catchUp(const std::string& serviceId, const std::vector<ArchivedResult>& rows,
                                      const std::function<std::string(std::size_t)>& resultOf) {
    ArchiveCatchUp added;
    if (serviceId.empty() || rows.empty() || !flush()) return added;
    const auto keyOf = [](const std::string& identifier, const std::string& reference) {
        std::string key;
        key.reserve(identifier.size() + reference.size() + 1);
        key += identifier;
        key += '\0';
        key += reference;
        return key;
    };
    std::unordered_map<std::string, bool> known;  // identifier and reference → finished
    known.reserve(rows.size());
    {
        std::lock_guard guard(readMutex_);
        if (!reader()) return added;
        exec(reader_, "BEGIN;");
        lookUpBySlices(
            reader_, distinctIdentifiers(rows),
            "SELECT identifier, reference, status IN ('完成', '拒绝') FROM results "
            "WHERE service = ?1 AND reference <> '' AND identifier IN ",
            "", 2, [&](Statement& query) { query.bind(1, serviceId); },
            [&](const Statement& row) { known[keyOf(row.text(0), row.text(1))] = row.integer(2) != 0; });
        exec(reader_, "COMMIT;");
    }
    bool queuedAny = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ArchivedResult& row = rows[i];
        if (row.reference.empty()) continue;
        const auto [have, missing] = known.try_emplace(keyOf(row.identifier, row.reference), row.finished());
        if (!missing && (have->second || !row.finished())) continue;
        have->second = row.finished();  // the same order again in the rows is written once
        ArchivedResult entry = row;
        entry.serviceId = serviceId;
        if (row.finished() && resultOf) entry.result = resultOf(i);
        if (missing) ++added.orders;
        if (row.finished()) ++added.results;
        queue({row.finished() ? Pending::Kind::Result : Pending::Kind::Order, std::move(entry)});
        queuedAny = true;
    }
    if (queuedAny && !flush()) return {};
    return added;
}

bool ResultArchive::queueMark(Pending::Kind kind, const std::string& serviceId) {
    if (serviceId.empty()) return false;
    ArchivedResult entry;
    entry.serviceId = serviceId;
    queue({kind, std::move(entry)});
    return flush();
}

bool ResultArchive::markHistoryCleared(const std::string& serviceId) { return queueMark(Pending::Kind::Cleared, serviceId); }

bool ResultArchive::markHistoryLoss(const std::string& serviceId) { return queueMark(Pending::Kind::Lost, serviceId); }

std::map<std::string, ArchivedResult> ResultArchive::lostOrders(const std::string& serviceId,
                                                                const std::vector<std::string>& identifiers) const {
    std::map<std::string, ArchivedResult> found;
    std::lock_guard guard(readMutex_);
    if (!reader() || identifiers.empty()) return found;
    exec(reader_, "BEGIN;");
    std::int64_t cleared = 0, lost = 0;
    {
        // A file of format 1 has no marks: nothing was lost that it knows of.
        Statement marks(reader_, "SELECT cleared, lost FROM history_marks WHERE service = ?1");
        if (marks) {
            marks.bind(1, serviceId);
            if (marks.step() == SQLITE_ROW) {
                cleared = marks.integer(0);
                lost = marks.integer(1);
            }
        }
    }
    if (lost > cleared) {
        std::map<std::string, std::int64_t> latestId;
        lookUpBySlices(
            reader_, identifiers,
            std::string(kSelectColumnsAndId) +
                "WHERE r.service = ?1 AND r.reference <> '' AND r.id > ?2 AND r.id <= ?3 AND r.identifier IN ",
            "", 4,
            [&](Statement& query) {
                query.bind(1, serviceId);
                query.bind(2, cleared);
                query.bind(3, lost);
            },
            [&](const Statement& row) {
                ArchivedResult entry = readEntry(row);
                const std::int64_t id = row.integer(9);
                std::int64_t& latest = latestId[entry.identifier];
                if (id < latest) return;
                latest = id;
                found[entry.identifier] = std::move(entry);
            });
    }
    exec(reader_, "COMMIT;");
    return found;
}

}  // namespace tarvo
