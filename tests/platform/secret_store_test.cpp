// The credential store when none is reachable: the session bus points at a socket that does not
// exist, set before anything connects to it.
#include "platform/secret_store.h"
#include "support/secret_answers.h"

#include "qt_test_main.h"
#include "core/text_codec.h"
#include "support/temp_dir.h"

namespace {
// Initialised before main() runs, and so before the QApplication exists or anything can connect to
// the session bus. Setting the address inside a test could come too late, since an open connection
// would not follow it.
const bool kNoSessionBus = [] {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-no-bus");
    return true;
}();
}  // namespace

namespace tarvo {
namespace {

TEST(SecretStoreWithoutBackend, ReportsUnavailableAndRemembersNothing) {
    // Confirms that the address was replaced before the test started.
    ASSERT_TRUE(kNoSessionBus);
    SecretStore store(QStringLiteral("Tarvo查询-test"), 10000);
    EXPECT_EQ(test::writeKeyNow(store, "demo", "ABCD"), SecretStatus::Unavailable);
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_FALSE(store.lastError().contains(QStringLiteral("ABCD"))) << "errors never carry the key";
    // The failed write must not leave the key readable through the same store object: the status
    // stays Unavailable and the key empty.
    EXPECT_EQ(test::readKeyNow(store, "demo").status, SecretStatus::Unavailable);
    EXPECT_EQ(test::readKeyNow(store, "demo").key, "");
}

// Without a store the key still leaves data.ini; the caller gets it back for this run only.
TEST(SecretStoreWithoutBackend, MigrationTakesTheKeyOutOfTheFileAnyway) {
    test::TempDir dir;
    const auto path = dir / "data.ini";
    test::writeFileBytes(path, utf8ToGbk("[配置]\r\n用户名=demo\r\nkey=ABCD\r\n"));
    IniFile ini(path);
    SecretStore store(QStringLiteral("Tarvo查询-test"), 10000);

    const KeyMigration migration = test::migrateKeyNow(ini, store);
    EXPECT_TRUE(migration.found);
    EXPECT_EQ(migration.key, "ABCD");
    EXPECT_EQ(migration.stored, SecretStatus::Unavailable);
    EXPECT_TRUE(migration.removedFromFile);
    // The user name line stays, only the key line is taken out.
    EXPECT_EQ(test::readFileBytes(path), utf8ToGbk("[配置]\r\n用户名=demo\r\n"));
}

TEST(SecretStoreWithoutBackend, KeyWithoutUserNameCannotBeStoredButStillLeavesTheFile) {
    test::TempDir dir;
    const auto path = dir / "data.ini";
    test::writeFileBytes(path, utf8ToGbk("[配置]\r\nkey=ABCD\r\n高度=600\r\n"));
    IniFile ini(path);
    // The result is InvalidName although no store is reachable either: the missing user name
    // decides before the unreachable bus can matter. The key is still handed back and removed from
    // the file.
    const KeyMigration migration = test::migrateKeyNow(ini, SecretStore(QStringLiteral("Tarvo查询-test")));
    EXPECT_EQ(migration.stored, SecretStatus::InvalidName);
    EXPECT_EQ(migration.key, "ABCD");
    EXPECT_EQ(test::readFileBytes(path), utf8ToGbk("[配置]\r\n高度=600\r\n"));
}

// Migration of a file that does not exist finds no key and must not create the file as a side
// effect.
TEST(SecretStoreWithoutBackend, MissingFileIsLeftAlone) {
    test::TempDir dir;
    IniFile ini(dir / "data.ini");
    const KeyMigration migration = test::migrateKeyNow(ini, SecretStore(QStringLiteral("Tarvo查询-test")));
    EXPECT_FALSE(migration.found);
    EXPECT_FALSE(std::filesystem::exists(dir / "data.ini"));
}

}  // namespace
}  // namespace tarvo
