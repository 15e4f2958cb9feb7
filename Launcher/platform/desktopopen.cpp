/*
 * Passes a URL to the desktop's opener; on Linux the call fails when no xdg-open is found on the
 * PATH, with no fallback to Qt.
 */
#include "desktopopen.h"

#include "detachedstart.h"

#include <QDesktopServices>
#include <QStandardPaths>

namespace launcher {

bool openWithDefaultApplication(const QUrl &url)
{
#if defined(Q_OS_LINUX)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return startDetachedProcess(opener, {url.toString(QUrl::FullyEncoded)});
#else
    return QDesktopServices::openUrl(url);
#endif
}

} // namespace launcher
