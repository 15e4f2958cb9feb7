#pragma once

// Timing of a page's work up to the frame that shows it.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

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
