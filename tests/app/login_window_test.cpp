// The login window and the service list it loads.
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>

#include "api/api_client.h"
#include "app/gui/main/service_icons.h"
#include "core/path_text.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "support/self_signed_cert.h"

namespace tarvo::test {
namespace {

QLineEdit* loginEdit(LoginWindow& login, const char* name) {
    return login.findChild<QLineEdit*>(QString::fromUtf8(name));
}

TEST(LoginWindow, OpensWithVersionCueTextsAndEmptyFieldsOnAFirstStart) {
    GuiHarness h;
    // Removed before start(), so the empty fields are checked with no data.ini at all and not just
    // with one that lacks the entries.
    std::filesystem::remove(h.files().dataIni());
    h.start();
    LoginWindow* login = h.login();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->objectName(), QStringLiteral("window2"));
    EXPECT_EQ(login->size(), QSize(715, 374));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("透明标签1"))->text(), QStringLiteral("version：3.08"));
    EXPECT_EQ(loginEdit(*login, "编辑框_用户名")->text(), QString());
    EXPECT_EQ(loginEdit(*login, "编辑框_key")->text(), QString());
    EXPECT_EQ(loginEdit(*login, "编辑框_用户名")->placeholderText(), QStringLiteral("请输入您的用户名"));
    EXPECT_EQ(loginEdit(*login, "编辑框_key")->placeholderText(), QStringLiteral("请输入您的KEY"));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("注册标签"))->text(), QStringLiteral("没有账号？去注册"));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("忘记密码标签"))->text(), QStringLiteral("忘记?"));
}

TEST(LoginWindow, AcceptedLoginKeepsTheNameAsTypedAndTheKeyOutOfDataIni) {
    GuiHarness h;
    ASSERT_TRUE(h.simulatorRunning());
    h.start();
    // The spy is attached before the login, because the balance can arrive while typeLogin() is
    // still waiting for its result.
    QSignalSpy balance(&h.window(), &MainWindow::balanceShown);
    // Blanks are removed for the request only.
    h.typeLogin(QStringLiteral("de mo"), QStringLiteral(" demo-key-0000 "));
    ASSERT_TRUE(h.window().serviceListLoaded());
    EXPECT_TRUE(h.window().isVisible());
    EXPECT_EQ(h.login(), nullptr) << "the login window is gone";
    // Inner blanks go as well as outer ones: "de mo" becomes "demo" in the account, while data.ini
    // keeps all five typed characters.
    EXPECT_EQ(h.window().state().connection.account.user, "demo");
    EXPECT_EQ(h.window().state().connection.account.key, "demo-key-0000");
    EXPECT_EQ(h.dataIni().read(kConfigSection, kUserNameKey), "de mo");
    EXPECT_EQ(h.dataIni().read(kConfigSection, "key"), "");
    // Searching the raw bytes finds the key under whatever section or entry name it was written,
    // which the read of one entry above cannot do.
    EXPECT_EQ(readFileBytes(h.files().dataIni()).find("demo-key-0000"), std::string::npos);

    // wait() reacts only to a new signal. If the balance has already come, waiting for another
    // could time out, so the count is looked at first.
    ASSERT_TRUE(balance.count() > 0 || balance.wait(kWaitMs));
    EXPECT_EQ(h.statusPart(0), QStringLiteral("余额：100"));

    // The next start shows the name as typed; without a credential store the key is not kept.
    h.closeWindow();
    h.start();
    EXPECT_EQ(loginEdit(*h.login(), "编辑框_用户名")->text(), QStringLiteral("de mo"));
    EXPECT_EQ(loginEdit(*h.login(), "编辑框_key")->text(), QString());
    EXPECT_TRUE(h.login()->showsNoStoreNotice());
    EXPECT_EQ(h.login()->findChild<QLabel*>(QStringLiteral("标签_KEY提示"))->text(),
              QString::fromUtf8(kNoSecretStoreNotice.data(), kNoSecretStoreNotice.size()));
}

// Without a credential store the accepted key cannot be kept; the main window says so in its
// status bar, where the notice stays for the run (the login window is gone by then).
TEST(LoginWindow, KeyNotRememberedNoticeStaysInTheMainWindow) {
    GuiHarness h;
    h.startAndLogIn();
    EXPECT_EQ(h.login(), nullptr);
    QLabel* notice = nullptr;
    // The notice turns up some time after the login, so each poll looks the label up again; at
    // first there may be none. It must also be visible, and the pointer found last is used for the
    // text check below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            notice = h.window().findChild<QLabel*>(QStringLiteral("标签_KEY提示"));
            return notice != nullptr && notice->isVisible();
        },
        kWaitMs));
    EXPECT_EQ(notice->text(), QString::fromUtf8(kNoSecretStoreNotice.data(), kNoSecretStoreNotice.size()));
    EXPECT_TRUE(MessageBoxes::shown().empty()) << "a notice, not a box to click away";
}

// Esc is no way out of the login window; its close buttons are.
TEST(LoginWindow, EscDoesNotEndTheProgramButTheTitleBarCloseDoes) {
    GuiHarness h;
    h.start();
    QSignalSpy ended(&h.window(), &MainWindow::endRequested);
    // A key that a field does not handle travels up to its parent, so Esc is tried on the window
    // itself and from inside a field.
    QTest::keyClick(h.login(), Qt::Key_Escape);
    QTest::keyClick(loginEdit(*h.login(), "编辑框_用户名"), Qt::Key_Escape);
    // Lets a queued close or end request run before the count is read; a delayed one would
    // otherwise go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
    ASSERT_NE(h.login(), nullptr);
    EXPECT_TRUE(h.login()->isVisible());

    h.login()->close();  // what the title bar's close button does
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.front().front().toInt(), 0);
}

// The four cases must end in the same state: window open, fields as typed, no services loaded and
// no name stored. The service notice tells them apart, since it is filled only when the address
// gave no answer.
TEST(LoginWindow, RefusalsShowTheirMessageAndTheWindowStays) {
    struct Case {
        const char* user;
        const char* key;
        bool unreachable;
        const char* message;
    };
    const Case cases[] = {
        {"nobody", "demo-key-0000", false, "用户名错误"},
        {"demo", "wrong-key", false, "key错误"},
        {"", "", false, "用户名错误"},
        {"demo", "demo-key-0000", true, "error"},
    };
    for (const Case& c : cases) {
        // A harness for each case keeps the changed address of the last case, and whatever else a
        // login leaves behind, away from the others.
        GuiHarness h;
        ASSERT_TRUE(h.simulatorRunning());
        if (c.unreachable) {
            // A second simulator is started and stopped just to get an address with a valid port
            // where nothing listens any more. The harness's own simulator keeps running, but
            // data.ini no longer points to it.
            sim::Simulator closed;
            ASSERT_TRUE(closed.start());
            const std::string url = closed.baseUrl();
            closed.stop();
            h.dataIni().write(kConfigSection, kBaseUrlKey, url);
        }
        h.start();
        h.typeLogin(QString::fromUtf8(c.user), QString::fromUtf8(c.key));
        ASSERT_FALSE(MessageBoxes::shown().empty()) << c.message;
        EXPECT_EQ(MessageBoxes::shown().back().text, QString::fromUtf8(c.message));
        EXPECT_EQ(MessageBoxes::shown().back().title, QStringLiteral("登录"));
        EXPECT_FALSE(h.window().serviceListLoaded());
        ASSERT_NE(h.login(), nullptr);
        EXPECT_TRUE(h.login()->isVisible());
        EXPECT_EQ(loginEdit(*h.login(), "编辑框_用户名")->text(), QString::fromUtf8(c.user)) << "fields unchanged";
        EXPECT_EQ(h.dataIni().read(kConfigSection, kUserNameKey), "") << "nothing remembered";
        EXPECT_FALSE(h.window().isVisible());
        // No answer at all: the window says which address it tried and where to change it.
        if (c.unreachable) {
            // Compared only up to the colon, because the port comes from the stopped simulator and
            // is not fixed in the test.
            EXPECT_TRUE(h.login()->serviceNotice().startsWith(QStringLiteral("连接不到服务 http://127.0.0.1:")));
            EXPECT_TRUE(h.login()->serviceNotice().contains(QStringLiteral("[配置] 服务地址")));
        } else {
            EXPECT_EQ(h.login()->serviceNotice(), QString()) << c.message;
        }
    }
}

TEST(LoginWindow, WithoutAServiceAddressTheWindowSaysWhatToSetAndSendsNothing) {
    GuiHarness h;
    ASSERT_TRUE(h.simulatorRunning());
    // The address is overwritten with an empty value, which has to count as not set. The simulator
    // stays up, so its request counter can show that nothing was sent.
    h.dataIni().write(kConfigSection, kBaseUrlKey, "");
    h.start();
    const QString notice = h.login()->serviceNotice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("未设置服务地址"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("服务地址=")));
    EXPECT_TRUE(notice.contains(pathToQString(h.files().dataIni())));
    EXPECT_TRUE(h.login()->findChild<QLabel*>(QStringLiteral("标签_服务地址提示"))->isVisible());

    // Taken as a starting value, so the check is on the difference and requests made earlier do
    // not matter.
    const int requestsBefore = h.simulator().totalRequests();
    h.typeLogin(QString::fromUtf8(kDemoUser), QString::fromUtf8(kDemoKey));
    ASSERT_FALSE(MessageBoxes::shown().empty());
    // The box repeats the notice word for word, so the file and the entry to change are named
    // there too.
    EXPECT_EQ(MessageBoxes::shown().back().text, notice);
    EXPECT_EQ(h.simulator().totalRequests(), requestsBefore);
    EXPECT_FALSE(h.window().serviceListLoaded());
    ASSERT_NE(h.login(), nullptr);
    // The links have nowhere to go either; they show the same line.
    QTest::mouseClick(h.login()->findChild<QLabel*>(QStringLiteral("注册标签")), Qt::LeftButton);
    EXPECT_EQ(h.login()->serviceNotice(), notice);
}

TEST(LoginWindow, KeyFoundInDataIniMovesOutOfTheFileAndFillsTheField) {
    GuiHarness h;
    h.dataIni().write(kConfigSection, kUserNameKey, "demo");
    h.dataIni().write(kConfigSection, "key", "demo-key-0000");
    h.start();
    EXPECT_EQ(loginEdit(*h.login(), "编辑框_用户名")->text(), QStringLiteral("demo"));
    EXPECT_EQ(loginEdit(*h.login(), "编辑框_key")->text(), QStringLiteral("demo-key-0000"));
    // The key has left the file during start(), before any login. The click below then logs in
    // with the field just as it was filled.
    EXPECT_EQ(readFileBytes(h.files().dataIni()).find("demo-key-0000"), std::string::npos);
    EXPECT_TRUE(h.login()->showsNoStoreNotice()) << "no credential store in this test";
    QTest::mouseClick(h.login()->findChild<QPushButton*>(QStringLiteral("登录按钮")), Qt::LeftButton);
    // The click returns before the service has answered, so the list is polled for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window().serviceListLoaded(); }, kWaitMs));
}

TEST(LoginWindow, APrivateServiceOverHttpsIsTrustedThroughTheCaFileSetting) {
    // Locals are destroyed in reverse order, so the folder outlasts the harness, whose simulator
    // is configured with the certificate and key files made for it.
    TempDir certFolder;
    const std::optional<SelfSignedCert> cert = makeSelfSignedCert(certFolder.path());
    if (!cert) GTEST_SKIP() << "openssl is not available";
    sim::SimConfig config = quickConfig();
    config.tlsCertFile = cert->certFile.string();
    config.tlsKeyFile = cert->keyFile.string();
    GuiHarness h(config);
    ASSERT_TRUE(h.simulatorRunning());
    // rfind() from position 0 can match only at the start: 0 means the prefix is there, npos that
    // it is not. A simulator that served plain HTTP despite the certificate settings would be
    // caught here.
    ASSERT_EQ(h.simulator().baseUrl().rfind("https://", 0), 0u);

    // Not trusted: the certificate is checked, so the service cannot be reached.
    h.start();
    h.typeLogin(QString::fromUtf8(kDemoUser), QString::fromUtf8(kDemoKey));
    ASSERT_FALSE(MessageBoxes::shown().empty());
    // The same text as for an address where nothing listens; the box does not tell a refused
    // certificate from a missing service.
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("error"));
    EXPECT_FALSE(h.window().serviceListLoaded());

    h.closeWindow();
    // A self-signed certificate is its own issuer, so the file the simulator serves can also be
    // named as the CA file. It is written between the two runs, so that the second start() finds
    // it.
    h.dataIni().write(kConfigSection, kCaFileKey, pathToUtf8(cert->certFile));
    h.start();
    h.typeLogin(QString::fromUtf8(kDemoUser), QString::fromUtf8(kDemoKey));
    ASSERT_TRUE(h.window().serviceListLoaded());
    EXPECT_EQ(h.window().state().connection.account.caFile, pathToUtf8(cert->certFile));
    EXPECT_GT(h.window().controls().serviceGrid->rowCount(), 0);
}

TEST(LoginWindow, CloseButtonEndsTheProgram) {
    GuiHarness h;
    h.start();
    QSignalSpy ended(&h.window(), &MainWindow::endRequested);
    QTest::mouseClick(h.login()->findChild<QPushButton*>(QStringLiteral("关闭按钮")), Qt::LeftButton);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.front().front().toInt(), 0);
}

TEST(ServiceList, RowsSortedByIdBytewiseWithPricesIconsAndHiddenColumns) {
    GuiHarness h;
    h.startAndLogIn();
    QTableWidget* grid = h.window().controls().serviceGrid;
    // The group "iCloud服务" is not read; ids compare as texts, so 10 < 100 < 12 < ... < 9.
    const std::vector<std::string> ids = {"10", "100", "12", "2045", "301", "56", "77", "88", "9"};
    ASSERT_EQ(grid->rowCount(), static_cast<int>(ids.size()));
    for (std::size_t row = 0; row < ids.size(); ++row) {
        EXPECT_EQ(serviceIdAt(*grid, static_cast<int>(row)), toQString(ids[row])) << row;
    }
    // Finds the row by id, so the price and name checks do not depend on the sort order, which the
    // loop above has already covered.
    const auto textAt = [&](const std::string& id, int column) {
        return grid->item(h.serviceRow(id), column)->text();
    };
    EXPECT_EQ(textAt("10", service_grid::kPrice), QStringLiteral("免费")) << "CREDIT 0.00";
    EXPECT_EQ(textAt("9", service_grid::kPrice), QStringLiteral("0.5"));
    EXPECT_EQ(textAt("2045", service_grid::kPrice), QStringLiteral("2.8"));
    EXPECT_EQ(textAt("9", service_grid::kName), QStringLiteral("iPhone Basic Info"));
    EXPECT_EQ(textAt("2045", service_grid::kTime), QStringLiteral("延时"));

    const struct {
        const char* id;
        ServiceIcon icon;
    } icons[] = {{"9", ServiceIcon::Sprig}, {"10", ServiceIcon::Hourglass}, {"100", ServiceIcon::Flame},
                 {"12", ServiceIcon::Padlock}, {"301", ServiceIcon::Apple}, {"56", ServiceIcon::MapleLeaf},
                 {"88", ServiceIcon::Clock}, {"77", ServiceIcon::Crown}, {"2045", ServiceIcon::Question}};
    for (const auto& expected : icons) {
        const QVariant picture = grid->item(h.serviceRow(expected.id), service_grid::kIcon)->data(Qt::DecorationRole);
        // QPixmap has no comparison by content, so both sides become QImage, whose == compares the
        // pixels. A cell without a picture gives a null image and fails.
        EXPECT_EQ(picture.value<QPixmap>().toImage(), serviceIconPixmap(expected.icon).toImage()) << expected.id;
    }

    EXPECT_TRUE(grid->isColumnHidden(service_grid::kId));
    // Hiding a column leaves its items in place, which is why the text 延时 could be read from it
    // above.
    EXPECT_TRUE(grid->isColumnHidden(service_grid::kTime));
    EXPECT_EQ(grid->columnWidth(service_grid::kIcon), 25);
    EXPECT_EQ(grid->columnWidth(service_grid::kName), 185);
    EXPECT_EQ(grid->columnWidth(service_grid::kPrice), 50);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible()) << "the title row is gone";
    // Qt reports -1 when no cell is current. Filling the grid must not make a row current, or a
    // service would seem chosen before the user picked one.
    EXPECT_EQ(grid->currentRow(), -1) << "no service is selected yet";
    // substr() counts bytes. Each of these two characters takes three bytes in UTF-8, so 型号 is the
    // first six.
    EXPECT_EQ(h.window().state().choice.services.labelFieldNames.substr(0, 6), "型号");
}

TEST(ServiceList, NoServicesStillClosesTheLoginWithAnEmptyGrid) {
    // An account whose list holds no services.
    sim::SimConfig config = quickConfig();
    // Emptied before the harness is built from this configuration. The login must still count as
    // accepted, although there is nothing to put in the grid.
    config.services.clear();
    GuiHarness h(config);
    h.startAndLogIn();
    EXPECT_EQ(h.window().controls().serviceGrid->rowCount(), 0);
    EXPECT_EQ(h.login(), nullptr);
    EXPECT_TRUE(h.window().isVisible());
    // With no services the names start at 备注1, where the list in the test above starts with 型号. CR
    // LF stands between the names and not after the last one.
    EXPECT_EQ(h.window().state().choice.services.labelFieldNames,
              "备注1\r\n备注2\r\n备注3\r\n备注4\r\n备注5\r\n日期\r\n时间\r\n-IMEI/SN-");
    // Import refuses while no service is selected.
    QTest::mouseClick(h.button("超级按钮1"), Qt::LeftButton);
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("请先选择需要查询的服务后在导入")), 1);
}

}  // namespace
}  // namespace tarvo::test
