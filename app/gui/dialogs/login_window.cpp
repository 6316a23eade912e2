/*
 * Shows a fixed-size login form, restores the saved name at once, and fetches the saved key only
 * after the window is first shown. That fetch runs from showEvent through loadKey and ends in
 * keyArrived, which fills the key field and reports the load as finished. A login strips blanks
 * from both fields, sends the check through calls_ and handles the reply in loginAnswered. Success
 * leaves the window as signals, so the receivers decide what happens next. The flags checking_ and
 * keyLoadStarted_ keep a second check or a second load from starting.
 */
#include "app/gui/dialogs/login_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/gui/common/clickable_label.h"
#include "app/gui/program_settings.h"
#include "core/app_identity.h"
#include "platform/message_boxes.h"
#include "platform/open_url.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

// The child widgets below are placed by absolute coordinates, so a change of this size means
// moving them too.
constexpr int kWidth = 715;
constexpr int kHeight = 374;

// The picture on the left half: the product name on a blue gradient with a phone outline.
QPixmap loginPicture(QSize size) {
    // A new pixmap holds undefined pixels; the gradient fill below covers its whole area before
    // anything else is drawn.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, QColor(28, 78, 160));
    background.setColorAt(1, QColor(20, 150, 190));
    p.fillRect(pixmap.rect(), background);
    p.setPen(QPen(QColor(255, 255, 255, 170), 3));
    p.setBrush(QColor(255, 255, 255, 40));
    // The outline is centred for a width of 358: it spans x 136 to 222, whose middle is 179, and
    // the short line from 166 to 192 has the same middle. Another picture size would need new
    // numbers here, while the texts centre themselves on size.width().
    p.drawRoundedRect(QRectF(136, 150, 86, 150), 12, 12);
    p.drawLine(QPointF(166, 164), QPointF(192, 164));
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 50, size.width(), 50), Qt::AlignCenter, toQString(kProductName));
    // This copies the painter's current font, which is the bold title font by now, so bold has to
    // be switched off again.
    QFont subtitle = p.font();
    subtitle.setPixelSize(15);
    subtitle.setBold(false);
    p.setFont(subtitle);
    p.drawText(QRect(0, 100, size.width(), 30), Qt::AlignCenter, QStringLiteral("IMEI / SN 批量查询"));
    return pixmap;
}

}  // namespace

QString serviceAddressNotice(std::string_view baseUrl, const std::filesystem::path& dataIniPath) {
    const QString file = pathToQString(dataIniPath);
    if (baseUrl.empty()) {
        return QStringLiteral("未设置服务地址：请在 %1 的 [配置] 下写一行 服务地址=服务商给的网址"
                              "（如 https://api.example.com），保存后重新启动程序。")
            .arg(file);
    }
    // The two-argument arg() fills both places in one pass, so a "%2" inside the address would not
    // be mistaken for a placeholder.
    return QStringLiteral("连接不到服务 %1：请检查网络连接；地址不对时请改 %2 的 [配置] 服务地址，"
                          "保存后重新启动程序。")
        .arg(toQString(baseUrl), file);
}

// Works on a copy and leaves tabs and full-width spaces alone: " ab c" becomes "abc".
QString withoutBlanks(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

// dataIni and secrets are kept as references and must outlive the window; service is the window's
// own copy.
LoginWindow::LoginWindow(IniFile& dataIni, const SecretStore& secrets, AppSettings service, QWidget* parent)
    : QDialog(parent), dataIni_(dataIni), secrets_(secrets), service_(std::move(service)) {
    setObjectName(QStringLiteral("window2"));
    setWindowTitle(toQString(kProductName));
    setFixedSize(kWidth, kHeight);
    setModal(true);

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("图片框1"));
    // Starting at y = -1 with 375 rows, the picture ends exactly at the window's height of 374.
    picture_->setGeometry(0, -1, 358, 375);
    picture_->setPixmap(loginPicture(QSize(358, 375)));

    // The parent is the picture, so these coordinates count from the picture's corner, not the
    // window's.
    version_ = new QLabel(toQString(versionLabelText()), picture_);
    version_->setObjectName(QStringLiteral("透明标签1"));
    version_->setGeometry(8, 353, 128, 20);
    version_->setAttribute(Qt::WA_TranslucentBackground);
    version_->setStyleSheet(QStringLiteral("color: white;"));

    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("编辑框_用户名"));
    user_->setGeometry(421, 126, 235, 27);
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("编辑框_key"));
    key_->setGeometry(421, 169, 235, 27);
    key_->setEchoMode(QLineEdit::Password);

    auto* forgot = new ClickableLabel(QStringLiteral("忘记?"), this);
    forgot->setObjectName(QStringLiteral("忘记密码标签"));
    forgot->setGeometry(418, 205, 100, 21);
    forgot_ = forgot;
    remember_ = new QCheckBox(this);
    remember_->setObjectName(QStringLiteral("记住密码框"));
    remember_->setGeometry(585, 205, 15, 24);
    rememberText_ = new QLabel(QStringLiteral("记住信息"), this);
    rememberText_->setObjectName(QStringLiteral("忘记密码标签1"));
    rememberText_->setGeometry(602, 205, 69, 21);

    loginButton_ = new QPushButton(QStringLiteral("登 录"), this);
    loginButton_->setObjectName(QStringLiteral("登录按钮"));
    loginButton_->setGeometry(416, 243, 247, 35);
    // Enter in one of the fields presses this button.
    loginButton_->setDefault(true);
    loginButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1c6ed0; color: white; border: none; border-radius: 4px; font-size: 15px; }"
        "QPushButton:disabled { background: #8aaedc; }"));

    auto* registerLink = new ClickableLabel(QStringLiteral("没有账号？去注册"), this);
    registerLink->setObjectName(QStringLiteral("注册标签"));
    registerLink->setGeometry(484, 295, 112, 21);
    register_ = registerLink;

    closeButton_ = new QPushButton(QStringLiteral("×"), this);
    closeButton_->setObjectName(QStringLiteral("关闭按钮"));
    closeButton_->setGeometry(685, 9, 15, 15);
    closeButton_->setFlat(true);
    // Without this, Enter would press the close button while it has the focus, and the program
    // would end instead of logging in.
    closeButton_->setAutoDefault(false);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("标签_KEY提示"));
    notice_->setGeometry(370, 335, 340, 20);
    notice_->setStyleSheet(QStringLiteral("color: #b05000;"));
    notice_->hide();

    serviceNotice_ = new QLabel(this);
    serviceNotice_->setObjectName(QStringLiteral("标签_服务地址提示"));
    serviceNotice_->setGeometry(370, 20, 335, 96);
    serviceNotice_->setWordWrap(true);
    serviceNotice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    serviceNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    serviceNotice_->setStyleSheet(QStringLiteral("color: #b00000;"));
    serviceNotice_->hide();
    // With no address a login cannot start, so the instruction is there from the beginning. The
    // label must exist before this call.
    if (service_.baseUrl.empty()) showServiceNotice();

    connect(loginButton_, &QPushButton::clicked, this, &LoginWindow::login);
    connect(forgot, &ClickableLabel::pressed, this, &LoginWindow::openBaseUrl);
    connect(registerLink, &ClickableLabel::pressed, this, &LoginWindow::openBaseUrl);
    connect(closeButton_, &QPushButton::clicked, this, [this] { Q_EMIT quitRequested(); });

    // The name comes back exactly as it was saved, including blanks; they are removed only for the
    // check itself.
    user_->setText(toQString(dataIni_.read(kConfigSection, kUserNameKey)));
    user_->setPlaceholderText(QStringLiteral("请输入您的用户名"));
    key_->setPlaceholderText(QStringLiteral("请输入您的KEY"));
}

void LoginWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The credential store may have to ask the user (an unlock prompt): the window is up first.
    if (keyLoadStarted_) return;
    // Set before the timer is started, so showing the window again does not load the key twice.
    keyLoadStarted_ = true;
    QTimer::singleShot(0, this, &LoginWindow::loadKey);
}

// Three paths end in keyArrived: a key found in data.ini, no saved user name, or the credential
// store's reply for that name.
void LoginWindow::loadKey() {
    // Nothing here waits for the credential store: the window stays usable while it answers.
    // A key kept in data.ini by an older version moves into the credential store first.
    migrateKeyFromIniAsync(dataIni_, secrets_, this, [this](const KeyMigration& migration) {
        // The key found in data.ini is used directly, without reading it back. Its storing status
        // goes along, so the field is filled even if the store was unavailable, and the notice
        // appears as well.
        if (migration.found) {
            keyArrived(migration.key, migration.stored);
            return;
        }
        // The saved name is looked up, not the field's text, which the operator may already be
        // changing.
        const std::string user = dataIni_.read(kConfigSection, kUserNameKey);
        if (user.empty()) {
            // Without a name there is nothing to look up. NotFound ends the load without raising
            // the notice.
            keyArrived({}, SecretStatus::NotFound);
            return;
        }
        secrets_.readKeyAsync(user, this, [this](const SecretRead& read) {
            keyArrived(read.status == SecretStatus::Ok ? read.key : std::string(), read.status);
        });
    });
}

// Runs for a missing key too, with an empty string, so that those waiting for the end of the load
// are told in that case as well.
void LoginWindow::keyArrived(const std::string& key, SecretStatus status) {
    // A key typed meanwhile stays.
    if (key_->text().isEmpty()) key_->setText(toQString(key));
    if (status == SecretStatus::Unavailable) showNoStoreNotice();
    // Set before the signal, so a slot that asks keyLoaded() already gets true.
    keyLoaded_ = true;
    Q_EMIT keyLoadFinished();
}

// isHidden() asks about the label's own state, so the answer holds even while the window itself is
// not on screen; isVisible() would be false then.
bool LoginWindow::showsNoStoreNotice() const { return !notice_->isHidden(); }

void LoginWindow::showNoStoreNotice() {
    notice_->setText(toQString(kNoSecretStoreNotice));
    notice_->show();
}

QString LoginWindow::serviceNotice() const { return serviceNotice_->isHidden() ? QString() : serviceNotice_->text(); }

// The text is built anew at each call from the current address and file path.
void LoginWindow::showServiceNotice() {
    serviceNotice_->setText(serviceAddressNotice(service_.baseUrl, dataIni_.path()));
    serviceNotice_->show();
}

void LoginWindow::openBaseUrl() {
    const std::string website = websiteAddress(service_.baseUrl);
    // An empty result with a base URL set means that no website could be derived from it, and the
    // click does nothing.
    if (website.empty()) {
        if (service_.baseUrl.empty()) showServiceNotice();
        return;
    }
    openUrl(website);
}

void LoginWindow::login() {
    // The disabled button stops clicks, but login() is public and can be called directly, so the
    // flag is tested as well.
    if (checking_) return;
    if (service_.baseUrl.empty()) {
        // Nowhere to send the check to: say what to set instead.
        showServiceNotice();
        MessageBoxes::information(this, serviceNotice_->text(), toQString(kLoginMessageTitle));
        return;
    }
    // Both forms are needed later: "ab c" is checked as "abc" but remembered as "ab c".
    const QString typedUser = user_->text();
    const QString typedKey = key_->text();
    AppSettings account = service_;
    account.user = toUtf8(withoutBlanks(typedUser));
    account.key = toUtf8(withoutBlanks(typedKey));
    checking_ = true;
    loginButton_->setEnabled(false);
    // The background call works on its own copy of the account, so later edits of the fields do
    // not affect it. The same copy is what loginAccepted hands on.
    calls_.run<LoginOutcome>([account] { return ApiClient(account, ConnectionSharing::Off).checkLogin(); },
                             [this, account, typedUser, typedKey](LoginOutcome outcome) {
                                 loginAnswered(account, outcome, typedUser, typedKey);
                             });
}

void LoginWindow::loginAnswered(const AppSettings& account, LoginOutcome outcome, const QString& typedUser,
                                const QString& typedKey) {
    // Reset before the outcome is looked at, so the operator can try again after a refusal.
    checking_ = false;
    loginButton_->setEnabled(true);
    if (outcome != LoginOutcome::Accepted) {
        // Only a missing answer points to the address or the network. The line stays in the window
        // after the message box is closed.
        if (outcome == LoginOutcome::NoAnswer) showServiceNotice();
        MessageBoxes::information(this, toQString(ApiClient::loginMessage(outcome)), toQString(kLoginMessageTitle));
        return;
    }
    // The name is remembered as typed, blanks and all; the key goes to the credential store only,
    // which the main window asks (this window closes before the store may answer).
    dataIni_.write(kConfigSection, kUserNameKey, toUtf8(typedUser));
    // Sent before loginAccepted, whose receiver may close this window; the key has been handed
    // over by then.
    Q_EMIT keyToRemember(typedUser, typedKey);
    Q_EMIT loginAccepted(account);
}

// The title bar's close button ends the program; Esc does nothing here (QDialog would take it
// for a close).
void LoginWindow::reject() { Q_EMIT quitRequested(); }

// Plain Esc is accepted and goes no further, because QDialog would answer it with reject(), which
// here asks the program to quit. Other keys take the normal way, so Enter still reaches the
// default button.
void LoginWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tarvo
