// The credential store through QtKeychain (Secret Service on Linux).
#include "platform/secret_store.h"

#include "platform/qt_text.h"
#include "platform/secret_store_refusal.h"

#include <QCoreApplication>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tarvo {

namespace {

// What one store job came to. With finished false the time ran out and the other fields describe
// no answer from the store; statusOf tests it first for that reason.
struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
};

// Starts the job and returns; `done` gets the outcome once, on the context's thread, when the
// job finishes or the time is up (whichever comes first). The job deletes itself when it ends.
void startJob(QKeychain::Job* job, int timeoutMilliseconds, QObject* context,
              std::function<void(const JobOutcome&, QKeychain::Job*)> done) {
    // Shared by both callbacks below: whichever runs first sets it and the other then does
    // nothing, so done runs at most once.
    auto delivered = std::make_shared<bool>(false);
    job->setAutoDelete(true);
    // With context as the receiver, the callback runs on its thread and is dropped when it is
    // destroyed. The job passed on is valid only during done, since it deletes itself afterwards.
    QObject::connect(job, &QKeychain::Job::finished, context, [delivered, done](QKeychain::Job* finished) {
        if (*delivered) return;
        *delivered = true;
        done(JobOutcome{true, finished->error(), finished->errorString()}, finished);
    });
    // Running out of time does not cancel the job. It may still finish and even change the store,
    // but that late answer is ignored.
    QTimer::singleShot(timeoutMilliseconds, context, [delivered, done] {
        if (*delivered) return;
        *delivered = true;
        done(JobOutcome{false, QKeychain::OtherError, QStringLiteral("the credential store did not answer in time")},
             nullptr);
    });
    // Started last, so that the finished signal cannot come before its connection exists.
    job->start();
}

// Folds the library's many error codes into the store's statuses: a locked or denied store reads
// as Unavailable, just like a missing one.
SecretStatus statusOf(const JobOutcome& outcome) {
    if (!outcome.finished) return SecretStatus::Unavailable;
    switch (outcome.error) {
        case QKeychain::NoError: return SecretStatus::Ok;
        case QKeychain::EntryNotFound: return SecretStatus::NotFound;
        default: return SecretStatus::Unavailable;
    }
}

}  // namespace

void SecretStore::readKeyAsync(std::string_view user, QObject* context,
                               std::function<void(const SecretRead&)> done) const {
    lastError_->clear();
    if (const SecretStatus refusal = secretRequestRefusal(user, context); refusal != SecretStatus::Ok) {
        done({refusal, {}});
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(serviceName_);
    job->setKey(toQString(user));
    // The callback captures a copy of the shared pointer lastError_, not this, so the SecretStore
    // may be destroyed while the job runs.
    startJob(job, timeoutMilliseconds_, context,
             [done, error = lastError_](const JobOutcome& outcome, QKeychain::Job* finished) {
                 SecretRead result{statusOf(outcome), {}};
                 // The cast holds because this function created the job as a ReadPasswordJob.
                 // NotFound enters neither branch: the key stays empty and lastError stays clear.
                 if (result.status == SecretStatus::Ok && finished != nullptr) {
                     result.key = toUtf8(static_cast<QKeychain::ReadPasswordJob*>(finished)->textData());
                 } else if (result.status == SecretStatus::Unavailable) {
                     *error = outcome.errorString;
                 }
                 done(result);
             });
}

void SecretStore::writeKeyAsync(std::string_view user, std::string_view key, QObject* context,
                                std::function<void(SecretStatus)> done) const {
    auto* job = new QKeychain::WritePasswordJob(serviceName_);
    job->setTextData(toQString(key));
    // A store that says "not found" to a write has not taken the key.
    runStatusJob(job, user, context, SecretStatus::Unavailable, std::move(done));
}

void SecretStore::removeKeyAsync(std::string_view user, QObject* context, std::function<void(SecretStatus)> done) const {
    // Nothing to remove is as good as removed.
    runStatusJob(new QKeychain::DeletePasswordJob(serviceName_), user, context, SecretStatus::Ok, std::move(done));
}

void SecretStore::runStatusJob(QKeychain::Job* job, std::string_view user, QObject* context, SecretStatus notFound,
                               std::function<void(SecretStatus)> done) const {
    // Clears the text left by an earlier request, so lastError describes this one.
    lastError_->clear();
    if (const SecretStatus refusal = secretRequestRefusal(user, context); refusal != SecretStatus::Ok) {
        // Auto-delete is set only in startJob, so a refused job has to be deleted here or it would
        // leak.
        delete job;
        done(refusal);
        return;
    }
    job->setKey(toQString(user));
    startJob(job, timeoutMilliseconds_, context,
             [done, notFound, error = lastError_](const JobOutcome& outcome, QKeychain::Job*) {
                 SecretStatus status = statusOf(outcome);
                 // Translated before the error text is recorded: a missing entry becomes
                 // Unavailable with a message for a write, but Ok without one for a remove.
                 if (status == SecretStatus::NotFound) status = notFound;
                 if (status != SecretStatus::Ok) *error = outcome.errorString;
                 done(status);
             });
}

}  // namespace tarvo
