// The login window with a working credential store: runs inside the private keyring session
// of scripts/with-keyring (see tests/CMakeLists.txt); outside of it every case skips, so a
// developer's own keyring is never touched.
#define TARVO_GUI_TEST_KEYRING
#include <QLabel>

#include "gui_harness.h"
#include "gui_test_main.h"
#include "platform/secret_store.h"
#include "support/secret_answers.h"

namespace tarvo::test {
namespace {

class LoginKeyringTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("TARVO_PRIVATE_KEYRING") != QLatin1String("1") ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs the private D-Bus session of scripts/with-keyring";
        }
        removeKeyNow(SecretStore(), "demo");
    }
    void TearDown() override { removeKeyNow(SecretStore(), "demo"); }
};

TEST_F(LoginKeyringTest, AcceptedKeyGoesToTheStoreAndFillsTheNextLogin) {
    GuiHarness h;
    h.startAndLogIn();
    // The key is stored in the background after the login.
    EXPECT_TRUE(QTest::qWaitFor([] { return readKeyNow(SecretStore(), "demo").key == kDemoKey; }, kWaitMs));
    EXPECT_EQ(h.window().findChild<QLabel*>(QStringLiteral("标签_KEY提示")), nullptr);
    EXPECT_EQ(readFileBytes(h.files().dataIni()).find(kDemoKey), std::string::npos);

    h.closeWindow();
    h.start();
    EXPECT_EQ(h.login()->findChild<QLineEdit*>(QStringLiteral("编辑框_key"))->text(), QString::fromUtf8(kDemoKey));
    EXPECT_FALSE(h.login()->showsNoStoreNotice());
}

TEST_F(LoginKeyringTest, KeyLeftInDataIniMovesIntoTheStore) {
    GuiHarness h;
    h.dataIni().write(kConfigSection, kUserNameKey, kDemoUser);
    h.dataIni().write(kConfigSection, "key", kDemoKey);
    h.start();
    EXPECT_EQ(h.login()->findChild<QLineEdit*>(QStringLiteral("编辑框_key"))->text(), QString::fromUtf8(kDemoKey));
    EXPECT_EQ(readFileBytes(h.files().dataIni()).find(kDemoKey), std::string::npos);
    EXPECT_EQ(readKeyNow(SecretStore(), "demo").key, kDemoKey);
    EXPECT_FALSE(h.login()->showsNoStoreNotice());
}

}  // namespace
}  // namespace tarvo::test
