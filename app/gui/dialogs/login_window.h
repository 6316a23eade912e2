#pragma once
// The login window window2: user name and API key, checked against the service with the login
// request. The user name is remembered in data.ini; the key only in the credential store (a key
// left in data.ini by an older version is moved there when the window opens). When no
// credential store answers, one line of the window says that the key will not be remembered.
// Only 关闭按钮 and the title bar's close button end the program (Esc does not).
#include <QDialog>
#include <QString>

#include <filesystem>
#include <string_view>

#include "api/api_client.h"
#include "app/gui/common/background_calls.h"
#include "core/ini_file.h"
#include "platform/secret_store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

// Refusal messages are titled so.
inline constexpr std::string_view kLoginMessageTitle = "登录";
// The line shown when the credential store is not available.
inline constexpr std::string_view kNoSecretStoreNotice = "系统密码库不可用：KEY 不会被记住，下次启动需重新输入。";

// The line that tells what to do when no service address is set or the service gave no answer;
// it names the data.ini entry and where the file is.
QString serviceAddressNotice(std::string_view baseUrl, const std::filesystem::path& dataIniPath);

class LoginWindow : public QDialog {
    Q_OBJECT

public:
    // service: base URL and CA file; user and key come from the fields.
    LoginWindow(IniFile& dataIni, const SecretStore& secrets, AppSettings service, QWidget* parent = nullptr);

    // Starts the login check with the current field texts (the 登录按钮 does the same).
    void login();
    bool isChecking() const { return checking_; }
    // True once the credential store has been asked for the key (after the window first showed).
    bool keyLoaded() const { return keyLoaded_; }
    // True when the notice about the missing credential store is shown.
    bool showsNoStoreNotice() const;
    // The service address line, "" while it is hidden.
    QString serviceNotice() const;

Q_SIGNALS:
    // The service accepted the account (blanks removed from user and key).
    void loginAccepted(const tarvo::AppSettings& account);
    // The window's close button or the window was closed: the program ends.
    void quitRequested();
    // The key field has been filled from the credential store (or the store did not answer).
    void keyLoadFinished();
    // The accepted key, as typed, is to be kept in the credential store for this user name.
    void keyToRemember(const QString& typedUser, const QString& typedKey);

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadKey();
    void keyArrived(const std::string& key, SecretStatus status);
    void loginAnswered(const AppSettings& account, LoginOutcome outcome, const QString& typedUser,
                       const QString& typedKey);
    void openBaseUrl();
    void showServiceNotice();
    void showNoStoreNotice();

    IniFile& dataIni_;
    const SecretStore& secrets_;
    AppSettings service_;
    bool checking_ = false;
    bool keyLoadStarted_ = false;
    bool keyLoaded_ = false;

    QLabel* picture_ = nullptr;
    QLabel* version_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* forgot_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QLabel* rememberText_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QLabel* register_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* serviceNotice_ = nullptr;

    BackgroundCalls calls_;  // last: the result of a running check is dropped first
};

// Removes every ordinary space character.
QString withoutBlanks(const QString& text);

}  // namespace tarvo
