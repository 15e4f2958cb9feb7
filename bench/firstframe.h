#pragma once

// Timing of a page's work up to the frame that shows it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <unistd.h>

// Runs the call, then waits for the window's next frame (at most boundMs);
// milliseconds.
inline double toFirstFrame(QQuickWindow *window, const std::function<void()> &call, int boundMs = 30000)
{
    QEventLoop loop;
    const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    call();
    window->update();
    loop.exec();
    QObject::disconnect(c);
    return t.nsecsElapsed() / 1e6;
}

// Lets the window draw what is pending (at most boundMs), untimed.
inline void settle(QQuickWindow *window, int boundMs = 500)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    QCoreApplication::processEvents();
}

// A benchmark that draws needs a display: without one it starts itself
// again under xvfb-run with a screen of the given size ("1280x800x24"), as
// the offscreen platform draws nothing. Returns only when it could not;
// call it while DISPLAY is empty, before the application object.
inline int restartUnderXvfb(char **argv, const char *screen)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const QByteArray server = QByteArray("-screen 0 ") + screen;
    execlp("xvfb-run", "xvfb-run", "-a", "-s", server.constData(), argv[0], static_cast<char *>(nullptr));
    QTextStream(stderr) << argv[0] << ": cannot start xvfb-run\n";
    return 1;
}
