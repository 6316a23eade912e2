#include "core/history_file.h"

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
    if (unreadableRows > 0) {
        text = "历史记录" + quoted(file) + "中有" + std::to_string(unreadableRows) +
               "行无法读取，其余各行已载入。";
    } else if (!problem.empty()) {
        text = "历史记录" + quoted(file) + "无法读取（" + problem + "）。";
    }
    if (!setAside.empty()) {
        text += "原文件已原样保留为" + quoted(setAside) + "，以后的结果保存到新文件。";
    } else if (!problem.empty() && unreadableRows == 0) {
        text += "文件未作改动，本次结果暂不能保存到历史记录。";
    }
    return text;
}

HistoryFile::HistoryFile(std::filesystem::path file)
    : file_(std::move(file)), store_(std::make_unique<HistoryStore>(file_)) {}

HistoryFile::~HistoryFile() = default;

void HistoryFile::reopen() { store_ = std::make_unique<HistoryStore>(file_); }

bool HistoryFile::moveAside(const std::string& suffix, std::filesystem::path* movedTo) {
    store_.reset();  // closes the database, which folds its write-ahead log into the file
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
    {
        std::lock_guard tableGuard(lock);
        report.loaded = store_->load(table, &report.unreadableRows);
    }
    if (report.loaded && report.unreadableRows == 0) return report;
    if (!report.loaded) report.problem = store_->lastError();
    // Damaged rows, or a file that is not ours: keep the file whole and start a new one.
    if (report.unreadableRows > 0 || store_->problem() == HistoryProblem::NotOurs) {
        if (!moveAside(kUnreadable, &report.setAside)) report.problem = failure_;
    }
    return report;
}

bool HistoryFile::save(const ResultTable& table, TableLock& lock) {
    std::lock_guard guard(mutex_);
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
    return store_->remove();
}

bool HistoryFile::journal(int row, std::string_view identifier, std::string_view reference, std::string_view status) {
    std::lock_guard guard(mutex_);
    if (store_->journal(row, identifier, reference, status)) return true;
    journalFailure_ = store_->lastError();
    return false;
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
