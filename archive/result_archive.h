#pragma once
// The results archive of a program folder: one SQLite file beside 历史记录/ that keeps every
// order and every result the service returned, for every service, indexed by identifier.
// Nothing the operator does to a history (清空, a fresh start, a set-aside file) touches it.
//
// Writes are queued and committed by one writer thread in grouped transactions (at most about
// a quarter of a second after they were queued), so a batch never waits for the disk. WAL keeps
// every committed transaction when the process is killed; a busy timeout lets several processes
// (batches of different services) append to the same file. An order is one entry: placing it
// inserts the entry, its result completes it (matched by service, identifier and reference
// number: a service may hand out one reference number for several identifiers, and each of them
// is an order of its own, with its own result and price).
//
// Besides the entries the file keeps two marks per service's history, as positions in the order
// of entries: where the history was last emptied on purpose (清空, a fresh start) and where it
// last lost rows to damage. Orders between the two belong to rows the history lost; an import of
// their identifiers takes them back instead of paying again (lostOrders).
//
// The file carries its format in its meta table. An older file is brought up to this format in
// place when it is opened for writing (every entry kept); a file of a newer format is neither
// written nor read, and an older program refuses a file of this format in the same way.
//
// Thread-safe: jobs append from worker threads; reads use a connection of their own.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archived_result.h"

struct sqlite3;

namespace tarvo {

// Orders and credit of one day in one service (the `spent` report).
struct SpentDay {
    std::string day;  // YYYY-MM-DD, local time
    std::string serviceId;
    std::string serviceName;
    int orders = 0;
    Money credit;
};

// What catching up with a history added to the archive.
struct ArchiveCatchUp {
    int orders = 0;   // orders the archive lacked (with their result when the row had one)
    int results = 0;  // of those, and of the orders it held, the ones completed by a result
};

class ResultArchive {
public:
    enum class Mode { Append, ReadOnly };
    // Append opens (or creates) the file for writing. ReadOnly never creates or changes it: a
    // missing file finds nothing.
    explicit ResultArchive(std::filesystem::path file, Mode mode = Mode::Append);
    ~ResultArchive();  // commits what is queued
    ResultArchive(const ResultArchive&) = delete;
    ResultArchive& operator=(const ResultArchive&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // False when the file could not be opened or created (failure() says why); appends are then
    // dropped and reads find nothing.
    bool isOpen() const;
    std::string failure() const;

    // Remembers the name shown for a service id.
    void nameService(const std::string& serviceId, const std::string& serviceName);
    // Queues an order placed (status "查询中"); an entry for the same service and reference is kept.
    void appendOrder(const ArchivedResult& order);
    // Queues a result: completes the entry of its order (same service and reference), or adds
    // one (a refused submission, or an order placed before the archive knew of it).
    void appendResult(const ArchivedResult& result);
    // Commits everything queued so far; false when the commit failed.
    bool flush();

    // Adds, for one service, the orders of `rows` (entries with a reference number, finished or
    // not) that the archive lacks, and completes with their result the ones it holds unfinished;
    // committed before it returns. Looked up by batches of identifiers, not row by row. The result
    // text of rows[i] is asked of resultOf(i) only when it is written (null: rows[i].result).
    ArchiveCatchUp catchUp(const std::string& serviceId, const std::vector<ArchivedResult>& rows,
                           const std::function<std::string(std::size_t)>& resultOf = {});
    // The service's history was emptied on purpose: orders archived so far are not brought back
    // by lostOrders. Committed before it returns.
    bool markHistoryCleared(const std::string& serviceId);
    // The service's history lost rows (damage): orders archived so far (since the last clear)
    // may belong to them. Committed before it returns.
    bool markHistoryLoss(const std::string& serviceId);

    // Every entry of each identifier, oldest first, in the order of `identifiers`.
    std::vector<ArchivedResult> find(const std::vector<std::string>& identifiers) const;
    // The latest finished entry of each identifier that has one, in one service or in any ("").
    std::map<std::string, ArchivedResult> latestFinished(const std::vector<std::string>& identifiers,
                                                         const std::string& serviceId = {}) const;
    // Orders (entries with a reference number) and their price per local day and service,
    // from `since` (seconds since 1970) on, for one service or all ("" ).
    std::vector<SpentDay> spent(std::int64_t since, const std::string& serviceId) const;
    // The latest order (an entry with a reference number) of each identifier in the service that
    // was archived after the history's last clear and before its last loss; none when the history
    // lost nothing since it was last cleared.
    std::map<std::string, ArchivedResult> lostOrders(const std::string& serviceId,
                                                     const std::vector<std::string>& identifiers) const;

private:
    struct Pending {
        enum class Kind { Name, Order, Result, Cleared, Lost } kind;
        ArchivedResult entry;
    };

    bool openWriter();
    bool ensureSchema(sqlite3* db, std::string* problem);
    void queue(Pending item);
    bool queueMark(Pending::Kind kind, const std::string& serviceId);
    void writerLoop();
    bool commit(std::deque<Pending>& batch);
    sqlite3* reader() const;  // with readMutex_ held
    void setFailure(const std::string& text);  // the first failure stays

    std::filesystem::path file_;
    sqlite3* writer_ = nullptr;
    mutable sqlite3* reader_ = nullptr;
    mutable std::string readProblem_;  // why reader() found no archive it may read
    mutable std::mutex readMutex_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable committed_;
    std::deque<Pending> queue_;
    std::uint64_t queuedCount_ = 0;     // every item ever queued
    std::uint64_t committedCount_ = 0;  // items written (or dropped by a failed commit)
    bool lastCommitOk_ = true;
    bool flushWanted_ = false;
    bool stopping_ = false;
    std::string failure_;
    std::thread writerThread_;
};

}  // namespace tarvo
