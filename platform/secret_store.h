#pragma once
// The API key lives in the operating system's credential store (Secret Service on Linux,
// Credential Manager on Windows), one entry per user name under the service "Tarvo查询".
// Every call returns at once and reports later through a callback on a context object's thread,
// so nothing waits for the store (which may have to ask the user to unlock it) and no event loop
// runs inside a call. All need a QCoreApplication. A store that does not answer within the
// time-out (3 s unless told otherwise) counts as unavailable: the key is simply not remembered.
#include "core/ini_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace QKeychain {
class Job;
}

namespace tarvo {

enum class SecretStatus {
    Ok,           // stored, read or removed
    NotFound,     // the store works but holds no key for this user
    Unavailable,  // no credential store (or it failed): nothing is remembered
    InvalidName,  // an empty user name cannot name an entry
};

struct SecretRead {
    SecretStatus status = SecretStatus::Unavailable;
    std::string key;
};

class SecretStore {
public:
    static constexpr const char* kServiceName = "Tarvo查询";

    static constexpr int kDefaultTimeoutMs = 3000;

    explicit SecretStore(QString serviceName = QString::fromUtf8(kServiceName),
                         int timeoutMilliseconds = kDefaultTimeoutMs);

    // `done` runs once, later, on the context's thread; not at all when the context has been
    // destroyed by then.
    void readKeyAsync(std::string_view user, QObject* context, std::function<void(const SecretRead&)> done) const;
    void writeKeyAsync(std::string_view user, std::string_view key, QObject* context,
                       std::function<void(SecretStatus)> done) const;
    // Ok also when there was nothing to remove.
    void removeKeyAsync(std::string_view user, QObject* context, std::function<void(SecretStatus)> done) const;

    // Details of the last failure reported (shared by copies of this store) for diagnostics;
    // never holds the key.
    QString lastError() const { return *lastError_; }

private:
    // Sets the job's key to the user and reports a write or a remove; "not found" counts as `notFound`.
    void runStatusJob(QKeychain::Job* job, std::string_view user, QObject* context, SecretStatus notFound,
                      std::function<void(SecretStatus)> done) const;

    QString serviceName_;
    int timeoutMilliseconds_;
    std::shared_ptr<QString> lastError_;  // written by the answers, which may outlive this object
};

// A key found in data.ini [配置] "key" is moved into the store under the user name of
// [配置] "用户名" and removed from the file. The entry leaves the file even when the store cannot
// take it, so the key is never kept in clear text; the caller gets it back to use it this time.
struct KeyMigration {
    bool found = false;           // the file held a non-empty key
    std::string key;              // that key
    SecretStatus stored = SecretStatus::Unavailable;
    bool removedFromFile = false;
};
// The entry leaves the file at once; `done` reports when the store has answered (at once when the
// file held no key).
void migrateKeyFromIniAsync(IniFile& dataIni, const SecretStore& store, QObject* context,
                            std::function<void(const KeyMigration&)> done);

}  // namespace tarvo
