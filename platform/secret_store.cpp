#include "platform/secret_store.h"

#include "platform/qt_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tarvo {

namespace {

constexpr std::string_view kSection = "配置";
constexpr std::string_view kUserKey = "用户名";
constexpr std::string_view kKeyKey = "key";

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
};

// Starts the job and runs the event loop until it reports or the time is up. A job that does not
// finish in time deletes itself later, when it does.
JobOutcome runJob(QKeychain::Job* job, int timeoutMilliseconds) {
    JobOutcome outcome;
    job->setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        loop.quit();
    });
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome.finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        outcome.errorString = QStringLiteral("the credential store did not answer in time");
    }
    return outcome;
}

SecretStatus statusOf(const JobOutcome& outcome) {
    if (!outcome.finished) return SecretStatus::Unavailable;
    switch (outcome.error) {
        case QKeychain::NoError: return SecretStatus::Ok;
        case QKeychain::EntryNotFound: return SecretStatus::NotFound;
        default: return SecretStatus::Unavailable;
    }
}

}  // namespace

SecretStore::SecretStore(QString serviceName, int timeoutMilliseconds)
    : serviceName_(std::move(serviceName)), timeoutMilliseconds_(timeoutMilliseconds) {}

SecretRead SecretStore::readKey(std::string_view user) const {
    lastError_.clear();
    if (user.empty()) return {SecretStatus::InvalidName, {}};
    if (QCoreApplication::instance() == nullptr) return {SecretStatus::Unavailable, {}};
    auto* job = new QKeychain::ReadPasswordJob(serviceName_);
    job->setKey(toQString(user));
    const JobOutcome outcome = runJob(job, timeoutMilliseconds_);
    SecretRead result{statusOf(outcome), {}};
    if (result.status == SecretStatus::Ok) {
        result.key = toUtf8(job->textData());
    } else if (result.status == SecretStatus::Unavailable) {
        lastError_ = outcome.errorString;
    }
    if (outcome.finished) delete job;
    return result;
}

SecretStatus SecretStore::writeKey(std::string_view user, std::string_view key) const {
    lastError_.clear();
    if (user.empty()) return SecretStatus::InvalidName;
    if (QCoreApplication::instance() == nullptr) return SecretStatus::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(serviceName_);
    job->setKey(toQString(user));
    job->setTextData(toQString(key));
    const JobOutcome outcome = runJob(job, timeoutMilliseconds_);
    SecretStatus status = statusOf(outcome);
    if (status == SecretStatus::NotFound) status = SecretStatus::Unavailable;
    if (status != SecretStatus::Ok) lastError_ = outcome.errorString;
    if (outcome.finished) delete job;
    return status;
}

SecretStatus SecretStore::removeKey(std::string_view user) const {
    lastError_.clear();
    if (user.empty()) return SecretStatus::InvalidName;
    if (QCoreApplication::instance() == nullptr) return SecretStatus::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(serviceName_);
    job->setKey(toQString(user));
    const JobOutcome outcome = runJob(job, timeoutMilliseconds_);
    SecretStatus status = statusOf(outcome);
    if (status == SecretStatus::NotFound) status = SecretStatus::Ok;
    if (status != SecretStatus::Ok) lastError_ = outcome.errorString;
    if (outcome.finished) delete job;
    return status;
}

KeyMigration migrateKeyFromIni(IniFile& dataIni, const SecretStore& store) {
    KeyMigration migration;
    migration.key = dataIni.read(kSection, kKeyKey);
    if (migration.key.empty()) return migration;
    migration.found = true;
    migration.stored = store.writeKey(dataIni.read(kSection, kUserKey), migration.key);
    migration.removedFromFile = dataIni.remove(kSection, kKeyKey);
    return migration;
}

}  // namespace tarvo
