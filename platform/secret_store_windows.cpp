// The credential store through Windows' Credential Manager: one generic credential per user,
// named "<service>/<user>", holding the key as UTF-8. The calls are local and quick; they run
// on the context's thread after the request returns, so the answer still comes later, as on
// every other system.
#include "platform/secret_store.h"

#include <windows.h>
#include <wincred.h>

#include <QTimer>

#include "platform/qt_text.h"
#include "platform/secret_store_refusal.h"

namespace tarvo {

namespace {

// Builds the name that read, write and remove all look up, so a change here orphans the entries
// already stored. User "demo" under service "Tarvo查询" gives "Tarvo查询/demo".
std::wstring targetName(const QString& service, std::string_view user) {
    return (service + QLatin1Char('/') + toQString(user)).toStdWString();
}

QString systemError(const char* call, DWORD code) {
    return QStringLiteral("%1 failed (Windows error %2)").arg(QLatin1String(call)).arg(code);
}

}  // namespace

void SecretStore::readKeyAsync(std::string_view user, QObject* context,
                               std::function<void(const SecretRead&)> done) const {
    lastError_->clear();
    if (const SecretStatus refusal = secretRequestRefusal(user, context); refusal != SecretStatus::Ok) {
        done({refusal, {}});
        return;
    }
    // A zero timer runs the lambda from the context's event loop, and drops it if the context is
    // destroyed first. The target is built now because user is only a view, which may be gone by
    // then.
    QTimer::singleShot(0, context, [target = targetName(serviceName_, user), error = lastError_, done] {
        PCREDENTIALW credential = nullptr;
        SecretRead result;
        if (CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
            result.status = SecretStatus::Ok;
            // The blob is raw bytes without a terminating zero, so its length must come from
            // CredentialBlobSize.
            result.key.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
            // CredReadW allocated the credential; the key has been copied out, so it can be
            // released.
            CredFree(credential);
        } else if (const DWORD code = GetLastError(); code == ERROR_NOT_FOUND) {
            // A missing entry is a normal answer and leaves lastError empty.
            result.status = SecretStatus::NotFound;
        } else {
            result.status = SecretStatus::Unavailable;
            *error = systemError("CredReadW", code);
        }
        done(result);
    });
}

void SecretStore::writeKeyAsync(std::string_view user, std::string_view key, QObject* context,
                                std::function<void(SecretStatus)> done) const {
    lastError_->clear();
    if (const SecretStatus refusal = secretRequestRefusal(user, context); refusal != SecretStatus::Ok) {
        done(refusal);
        return;
    }
    // Copies name, user and key into the lambda: the caller's views need not outlive this call,
    // and the pointers set below must stay valid until CredWriteW returns.
    QTimer::singleShot(0, context, [target = targetName(serviceName_, user), userName = toQString(user).toStdWString(),
                                    blob = std::string(key), error = lastError_, done] {
        // Zeroed, so the fields not set below go in as empty.
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        // The structure has non-const pointers although CredWriteW only reads through them, hence
        // the casts.
        credential.TargetName = const_cast<wchar_t*>(target.c_str());
        credential.UserName = const_cast<wchar_t*>(userName.c_str());
        // Size in bytes, without a terminating zero, matching how readKeyAsync takes the blob
        // back.
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
        // The entry outlasts the logon session but stays on this computer instead of roaming with
        // the user's profile.
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        // An existing credential of the same name and type is replaced, so saving a new key needs
        // no remove first.
        if (CredWriteW(&credential, 0)) {
            done(SecretStatus::Ok);
            return;
        }
        *error = systemError("CredWriteW", GetLastError());
        done(SecretStatus::Unavailable);
    });
}

void SecretStore::removeKeyAsync(std::string_view user, QObject* context, std::function<void(SecretStatus)> done) const {
    lastError_->clear();
    if (const SecretStatus refusal = secretRequestRefusal(user, context); refusal != SecretStatus::Ok) {
        done(refusal);
        return;
    }
    // The lambda holds its own reference to the error text, so it does not need this store to be
    // alive when it runs.
    QTimer::singleShot(0, context, [target = targetName(serviceName_, user), error = lastError_, done] {
        // Nothing to remove is as good as removed.
        if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND) {
            done(SecretStatus::Ok);
            return;
        }
        *error = systemError("CredDeleteW", GetLastError());
        done(SecretStatus::Unavailable);
    });
}

}  // namespace tarvo
