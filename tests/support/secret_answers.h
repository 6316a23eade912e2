#pragma once
// Tests wait for the credential store's answers here (the program never waits for them): each
// call starts the store's request and runs the event loop until the answer has come. Needs a
// QCoreApplication and Qt Test.
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/secret_store.h"

namespace tarvo::test {

// Longer than any store time-out the tests use: the answer always comes first.
inline constexpr int kSecretAnswerWaitMs = 30000;

template <typename Answer, typename Start>
Answer awaitSecretAnswer(Start start) {
    QObject context;
    std::optional<Answer> answer;
    start(&context, [&answer](const Answer& a) { answer = a; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, kSecretAnswerWaitMs)) {
        ADD_FAILURE() << "the credential store's answer never came";
        return Answer{};
    }
    return *answer;
}

inline SecretRead readKeyNow(const SecretStore& store, std::string_view user) {
    return awaitSecretAnswer<SecretRead>([&](QObject* context, auto done) { store.readKeyAsync(user, context, done); });
}

inline SecretStatus writeKeyNow(const SecretStore& store, std::string_view user, std::string_view key) {
    return awaitSecretAnswer<SecretStatus>(
        [&](QObject* context, auto done) { store.writeKeyAsync(user, key, context, done); });
}

inline SecretStatus removeKeyNow(const SecretStore& store, std::string_view user) {
    return awaitSecretAnswer<SecretStatus>([&](QObject* context, auto done) { store.removeKeyAsync(user, context, done); });
}

inline KeyMigration migrateKeyNow(IniFile& dataIni, const SecretStore& store) {
    return awaitSecretAnswer<KeyMigration>(
        [&](QObject* context, auto done) { migrateKeyFromIniAsync(dataIni, store, context, done); });
}

}  // namespace tarvo::test
