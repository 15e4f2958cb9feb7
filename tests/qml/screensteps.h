// The screenshot tools' step runner: each step sets a scene up, and its
// picture is taken on the next tick, once the page has settled.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

// The tools' one argument, the output directory, created if need be. The
// exit code to end with when it is missing (2) or cannot be made (1), else 0.
inline int screenOutputDir(int argc, char **argv, QDir *out)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    *out = QDir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out->path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Writes one picture and names it on stdout; false, with a line on stderr,
// when there is nothing to write or the file cannot be written.
inline bool saveScreen(const QImage &image, const QString &path)
{
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

struct ScreenStep {
    std::function<void()> setUp;
    std::function<void()> take;
};

// Runs the steps one tick apart, then calls atEnd (which ends the loop) and
// returns what the event loop returned.
inline int runScreenSteps(const QList<ScreenStep> &steps, int intervalMs, const std::function<void()> &atEnd)
{
    int index = 0;
    QTimer timer;
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, QCoreApplication::instance(), [&]() {
        if (index > 0)
            steps.at(index - 1).take();
        if (index >= steps.size()) {
            timer.stop();
            atEnd();
            return;
        }
        steps.at(index).setUp();
        ++index;
    });
    timer.start();
    return QCoreApplication::exec();
}

// The shell's main window made from main.qml on the engine (whose context
// the tool has filled) and placed at x, y; nullptr, with the reason on
// stderr, when it cannot be made.
inline QQuickWindow *makeShellWindow(QQmlEngine &engine, int x, int y)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    auto *root = qobject_cast<QQuickWindow *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    root->setPosition(x, y);
    return root;
}
