/*
 * Runs four desktop helpers against real Qt services: clipboard text, the local clock, opening of
 * web addresses and substitutes for Windows Chinese font names. The tests are independent and
 * share no fixture. Two of them change state of the whole process: the address test takes its URL
 * handlers back at the end, while the font substitutes stay installed.
 */
#include "platform/clipboard.h"
#include "labelrender/fonts.h"
#include "platform/local_clock.h"
#include "platform/open_url.h"

#include "qt_test_main.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QUrl>

namespace tarvo {
namespace {

// Receives the addresses that QDesktopServices would hand to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this method by the name "open" at run time, so it must remain a slot
    // that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST(Clipboard, TextRoundTripsWithLineEnds) {
    const std::string text = "35123456789012\t完成\r\nF2LXK0ABCD\t拒绝";
    ASSERT_TRUE(setClipboardText(text));
    EXPECT_EQ(clipboardText(), text);
    ASSERT_TRUE(setClipboardText(""));
    EXPECT_EQ(clipboardText(), "");
}

TEST(LocalClock, NowMatchesQtAndTheHourModes) {
    const QDateTime before = QDateTime::currentDateTime();
    const LocalDateTime now = currentLocalDateTime();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime read(QDate(now.year, now.month, now.day),
                         QTime(now.hour, now.minute, now.second));
    // The reading has whole seconds only, so the lower bound drops its milliseconds: a start at
    // 12:00:05.700 may well be read as 12:00:05, which is no error.
    EXPECT_GE(read, before.addMSecs(-before.time().msec()));
    EXPECT_LE(read, after);
    // Part 4 with the 24-hour clock forced is "HH:mm" of the current minute (or the next one,
    // when the minute turns between the two readings).
    const std::string text = dateTimeTextNow(1, DateTimePart::HourMinute, HourMode::TwentyFour);
    const QString early = before.toString(QStringLiteral("HH:mm"));
    const QString late = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    EXPECT_TRUE(QString::fromStdString(text) == early || QString::fromStdString(text) == late)
        << text;
}

TEST(OpenUrl, OnlyWebAddressesReachTheBrowser) {
    UrlCatcher catcher;
    // The schemes that must be refused get a handler too, so an address let through by mistake
    // ends up in the catcher and not in a real program.
    for (const char* scheme : {"http", "https", "file", "mailto", "javascript"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},
        {"https://example.com/api/", true},
        {" HTTPS://Example.com ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"127.0.0.1:8080", false},
        {"http://", false},
        {"", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        catcher.opened.clear();
        EXPECT_EQ(isWebAddress(c.url), c.opened) << c.url;
        EXPECT_EQ(openUrl(c.url), c.opened) << c.url;
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.url;
    }
    // Handlers are registered for the whole process and would otherwise affect later tests.
    for (const char* scheme : {"http", "https", "file", "mailto", "javascript"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

TEST(Fonts, WindowsChineseFontNamesDrawWithAnInstalledCjkFont) {
    if (!hasCjkFont()) GTEST_SKIP() << "no CJK font installed";
    const QStringList families = installCjkFontSubstitutes();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families, cjkFontFamilies());

    const QChar zhong(0x4E2D);  // 中
    for (const QString& name : windowsCjkFontNames()) {
        const QFont font(name, 20);
        // QFont keeps the name it was asked for; QFontInfo tells which family is really used, and
        // so whether the substitute took effect.
        EXPECT_TRUE(families.contains(QFontInfo(font).family(), Qt::CaseInsensitive))
            << name.toStdString() << " -> " << QFontInfo(font).family().toStdString();
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(zhong.unicode())) << name.toStdString();
    }

    // Each character gets its own glyph: with a missing font both would be the same empty box.
    const auto draw = [](QChar character) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("微软雅黑"), 28));
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString(character));
        return image;
    };
    const QImage zhongImage = draw(zhong);
    int dark = 0;
    for (int y = 0; y < zhongImage.height(); ++y) {
        // Counts pixels darker than mid grey. More than 40 of the 64 x 64 show that something was
        // drawn at all, which comparing the two images alone would not prove.
        for (int x = 0; x < zhongImage.width(); ++x) dark += qGray(zhongImage.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 40);
    EXPECT_NE(zhongImage, draw(QChar(0x56FD)));  // 国
}

}  // namespace
}  // namespace tarvo

#include "desktop_helpers_test.moc"
