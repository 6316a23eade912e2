// What every system's credential store shares: the store's settings and moving an old key
// out of data.ini. The store itself: secret_store_keychain.cpp, secret_store_windows.cpp.
#include "platform/secret_store.h"

#include <QCoreApplication>

#include "platform/secret_store_refusal.h"

namespace tarvo {

namespace {

constexpr std::string_view kSection = "配置";
constexpr std::string_view kUserKey = "用户名";
constexpr std::string_view kKeyKey = "key";

}  // namespace

SecretStatus secretRequestRefusal(std::string_view user, const QObject* context) {
    if (user.empty()) return SecretStatus::InvalidName;
    if (QCoreApplication::instance() == nullptr || context == nullptr) return SecretStatus::Unavailable;
    return SecretStatus::Ok;
}

SecretStore::SecretStore(QString serviceName, int timeoutMilliseconds)
    : serviceName_(std::move(serviceName)),
      timeoutMilliseconds_(timeoutMilliseconds),
      lastError_(std::make_shared<QString>()) {}

void migrateKeyFromIniAsync(IniFile& dataIni, const SecretStore& store, QObject* context,
                            std::function<void(const KeyMigration&)> done) {
    KeyMigration migration;
    migration.key = dataIni.read(kSection, kKeyKey);
    if (migration.key.empty()) {
        done(migration);
        return;
    }
    migration.found = true;
    // The key leaves the file before the store is asked: it is never kept in clear text, also
    // when the program ends before the store answers.
    migration.removedFromFile = dataIni.remove(kSection, kKeyKey);
    store.writeKeyAsync(dataIni.read(kSection, kUserKey), migration.key, context,
                        [migration, done](SecretStatus status) mutable {
                            migration.stored = status;
                            done(migration);
                        });
}

}  // namespace tarvo
