#include "core/history_file.h"

#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "core/path_text.h"

namespace tarvo {

namespace {

constexpr const char* kSideFiles[] = {"-wal", "-shm"};
constexpr const char* kUnreadable = ".unreadable";

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path out = file;
    out += pathFromUtf8(suffix);
    return out;
}

bool pathTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) || ec;  // when in doubt, the name counts as taken
}

std::string quoted(const std::filesystem::path& path) { return "“" + pathToUtf8(path) + "”"; }

}  // namespace

std::filesystem::path freeSetAsideName(const std::filesystem::path& file, const std::string& suffix) {
    for (int n = 1;; ++n) {
        const std::filesystem::path candidate = withSuffix(file, n == 1 ? suffix : suffix + "-" + std::to_string(n));
        bool taken = pathTaken(candidate);
        for (const char* side : kSideFiles) taken = taken || pathTaken(withSuffix(candidate, side));
        if (!taken) return candidate;
    }
}

std::string HistoryLoad::message(const std::filesystem::path& file) const {
    std::string text;
    const bool lostSome = unreadableRows > 0 || partialRows > 0 || tailLost;
    if (loaded && lostSome) {
        text = "历史记录" + quoted(file) + "已损坏：" + std::to_string(keptRows) + "行已救回";
        if (partialRows > 0) {
            text += "（其中" + std::to_string(partialRows) + "行只读到单号，结果将按单号重新获取，不再扣费）";
        }
        text += "，" + std::to_string(unreadableRows) + "行无法读取";
        if (tailLost) text += "，文件末尾另有若干行无法读取";
        text += "。";
    } else if (loaded && !setAside.empty()) {
        text = "历史记录" + quoted(file) + "的内容与本程序写入的不一致，" + std::to_string(keptRows) + "行已全部载入。";
    } else if (!problem.empty()) {
        text = "历史记录" + quoted(file) + "无法读取（" + problem + "）。";
    }
    if (!setAside.empty()) {
        text += "原文件已原样保留为" + quoted(setAside) + "，";
        if (salvaged) {
            text += "救回的行已存入新文件，以后的结果也保存到新文件。";
        } else if (loaded) {
            text += "救回的行暂未能写入新文件（" + problem + "），开始查询前会再次保存。";
        } else {
            text += "以后的结果保存到新文件。";
        }
        if (lostSome || !loaded) {
            text += "无法读取的行不在表格中；其中的IMEI/序列号再次导入时，结果存档中没有其订单的会重新提交扣费："
                    "请先对照原文件或服务的订单记录核对，再决定是否重新查询。";
        }
    } else if (!problem.empty()) {
        text += "文件未作改动，本次结果暂不能保存到历史记录。";
    }
    return text;
}

HistoryFile::HistoryFile(std::filesystem::path file)
    : file_(std::move(file)), store_(std::make_unique<HistoryStore>(file_)) {}

HistoryFile::~HistoryFile() = default;

void HistoryFile::reopen() { store_ = std::make_unique<HistoryStore>(file_); }

void HistoryFile::guardWith(HistoryLock* lock) {
    std::lock_guard guard(mutex_);
    guard_ = lock;
}

std::string HistoryFile::lostGuard() { return guard_ ? guard_->lostReason() : std::string(); }

bool HistoryFile::moveAside(const std::string& suffix, std::filesystem::path* movedTo) {
    if (std::string lost = lostGuard(); !lost.empty()) {  // another program's file now: not ours to move
        failure_ = lost + "。";
        return false;
    }
    store_.reset();  // closes the database, which folds its write-ahead log into the file
    if (guard_) guard_->historyReplaced();
    const std::filesystem::path aside = freeSetAsideName(file_, suffix);
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    if (!ec) {
        for (const char* side : kSideFiles) {
            std::error_code sideError;
            if (pathTaken(withSuffix(file_, side))) std::filesystem::rename(withSuffix(file_, side), withSuffix(aside, side), sideError);
        }
    }
    reopen();
    if (ec) {
        failure_ = "历史记录" + quoted(file_) + "无法另存为" + quoted(aside) + "：" + ec.message();
        return false;
    }
    if (movedTo) *movedTo = aside;
    return true;
}

HistoryLoad HistoryFile::load(ResultTable& table, TableLock& lock) {
    std::lock_guard guard(mutex_);
    HistoryLoad report;
    if (!pathTaken(file_)) return report;
    HistoryReadReport read;
    {
        std::lock_guard tableGuard(lock);
        report.loaded = store_->load(table, &read);
    }
    report.keptRows = read.records;
    report.unreadableRows = read.lost;
    report.partialRows = read.partial;
    report.tailLost = read.tailLost;
    if (report.loaded && !read.incomplete) return report;
    if (!report.loaded) report.problem = store_->lastError();
    // Damaged rows, or a file that is not ours: keep the file whole and start a new one, which
    // gets the salvaged records at once (a crash before the next save must not lose them).
    if (read.incomplete || store_->problem() == HistoryProblem::NotOurs) {
        if (!moveAside(kUnreadable, &report.setAside)) {
            report.problem = failure_;
        } else if (report.loaded) {
            // The new file has never been saved, so this writes the whole table; the store takes
            // the table's lock itself, after its own, as every save does.
            report.salvaged = store_->saveChanges(table, lock);
            if (!report.salvaged) report.problem = store_->lastError();
        }
    }
    return report;
}

bool HistoryFile::save(const ResultTable& table, TableLock& lock) {
    std::lock_guard guard(mutex_);
    if (const std::string lost = lostGuard(); !lost.empty()) {
        failure_ = lost + "。本程序不再写入它，也不再提交新的查询；已得到的结果仍在表格中，也在结果存档中。"
                          "请确认只有一个程序在查询该服务、历史记录还在原处，然后重新打开该服务。";
        return false;
    }
    bool saved = store_->saveChanges(table, lock);
    if (!saved && store_->problem() == HistoryProblem::NotOurs && pathTaken(file_)) {
        std::filesystem::path aside;
        if (!moveAside(kUnreadable, &aside)) return false;
        saved = store_->saveChanges(table, lock);
    }
    if (saved) {
        failure_.clear();
        return true;
    }
    failure_ = "历史记录" + quoted(file_) + "保存失败：" + store_->lastError() +
               "。查询结果仍在表格中，请检查文件夹是否可写、磁盘是否已满。";
    return false;
}

bool HistoryFile::setAside(std::filesystem::path* movedTo) {
    std::lock_guard guard(mutex_);
    if (movedTo) movedTo->clear();
    if (!pathTaken(file_)) return true;
    return moveAside(".previous", movedTo);
}

bool HistoryFile::remove() {
    std::lock_guard guard(mutex_);
    if (const std::string lost = lostGuard(); !lost.empty()) {
        failure_ = lost + "。";
        return false;
    }
    if (guard_) guard_->historyReplaced();
    return store_->remove();
}

struct HistoryFile::QueuedJournal {
    JournalEntry entry;
    std::string identifier, reference, status;  // what the entry refers to, for journalSoon()
    bool done = false;  // its commit has ended (entry says how)
    bool waiting = false;  // its caller waits for the commit
    bool lead = false;     // handed the next commit by the caller that made the last one
    std::condition_variable wake;
};

namespace {

class QueuedReference : public PendingJournal {
public:
    explicit QueuedReference(std::function<bool()> wait) : wait_(std::move(wait)) {}
    ~QueuedReference() override { wait(); }
    bool wait() override {
        if (wait_) {
            committed_ = wait_();
            wait_ = nullptr;
        }
        return committed_;
    }

private:
    std::function<bool()> wait_;
    bool committed_ = false;
};

}  // namespace

bool HistoryFile::journal(int row, std::string_view identifier, std::string_view reference, std::string_view status) {
    QueuedJournal mine;
    mine.entry.row = row;
    mine.entry.identifier = identifier;
    mine.entry.reference = reference;
    mine.entry.status = status;
    std::unique_lock queue(queueMutex_);
    queued_.push_back(&mine);
    return waitCommitted(mine, queue);
}

std::unique_ptr<PendingJournal> HistoryFile::journalSoon(int row, std::string_view identifier,
                                                         std::string_view reference, std::string_view status) {
    auto queued = std::make_shared<QueuedJournal>();
    queued->identifier = identifier;
    queued->reference = reference;
    queued->status = status;
    queued->entry.row = row;
    queued->entry.identifier = queued->identifier;
    queued->entry.reference = queued->reference;
    queued->entry.status = queued->status;
    {
        std::lock_guard queue(queueMutex_);
        queued_.push_back(queued.get());
    }
    return std::make_unique<QueuedReference>([this, queued] {
        std::unique_lock queue(queueMutex_);
        return waitCommitted(*queued, queue);
    });
}

// Whoever finds no commit under way commits everything queued so far, its own entry included.
// The others sleep until the commit that holds their entry has ended, or until they are handed
// the next commit; only the caller concerned is woken.
bool HistoryFile::waitCommitted(QueuedJournal& mine, std::unique_lock<std::mutex>& queue) {
    mine.waiting = true;
    if (!mine.done && !committing_) {
        committing_ = true;
        commitQueued(queue);
    }
    while (!mine.done) {
        if (mine.lead) {
            mine.lead = false;
            commitQueued(queue);
        } else {
            mine.wake.wait(queue);
        }
    }
    return mine.entry.committed;
}

void HistoryFile::commitQueued(std::unique_lock<std::mutex>& queue) {
    std::vector<QueuedJournal*> group;
    group.swap(queued_);
    queue.unlock();
    std::vector<JournalEntry*> entries;
    entries.reserve(group.size());
    for (QueuedJournal* queued : group) entries.push_back(&queued->entry);
    {
        std::lock_guard guard(mutex_);
        try {
            // Nothing goes into a file this program no longer holds alone: the marks fail, so
            // their submissions are not made.
            if (const std::string lost = lostGuard(); !lost.empty()) {
                for (JournalEntry* entry : entries) {
                    entry->committed = false;
                    entry->failure = lost;
                }
            } else {
                store_->journalAll(entries);
            }
        } catch (const std::exception& error) {  // out of memory: the callers learn it, none hangs
            for (JournalEntry* entry : entries) {
                entry->committed = false;
                entry->failure = error.what();
            }
        }
        for (const JournalEntry* entry : entries) {
            if (!entry->committed) journalFailure_ = entry->failure;
        }
    }
    queue.lock();
    for (QueuedJournal* queued : group) {
        queued->done = true;
        queued->wake.notify_one();
    }
    // Entries queued meanwhile: the first of them whose caller waits makes the next commit. One
    // whose caller has not come to wait yet (journalSoon) goes with a later commit.
    committing_ = false;
    for (QueuedJournal* queued : queued_) {
        if (!queued->waiting) continue;
        committing_ = true;
        queued->lead = true;
        queued->wake.notify_one();
        break;
    }
}

std::string HistoryFile::journalFailure() const {
    std::lock_guard guard(mutex_);
    return journalFailure_;
}

std::string HistoryFile::failure() const {
    std::lock_guard guard(mutex_);
    return failure_;
}

}  // namespace tarvo
