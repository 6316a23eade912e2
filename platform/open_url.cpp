/*
 * One parser turns the text into either an acceptable URL or an invalid empty one, and both the
 * check and the opening test that result, so they cannot disagree.
 */
#include "platform/open_url.h"

#include "platform/qt_text.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarvo {

namespace {
QUrl parseWebAddress(std::string_view url) {
    const QUrl parsed(toQString(url).trimmed(), QUrl::StrictMode);
    // The host test catches text such as "https:page", which has the right scheme but names no
    // server.
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()) return {};
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return parsed;
}
}  // namespace

bool isWebAddress(std::string_view url) { return parseWebAddress(url).isValid(); }

bool openUrl(std::string_view url) {
    const QUrl parsed = parseWebAddress(url);
    if (!parsed.isValid()) return false;
    return QDesktopServices::openUrl(parsed);
}

}  // namespace tarvo
