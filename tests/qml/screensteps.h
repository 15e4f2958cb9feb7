// The screenshot tools' step runner: each step sets a scene up, and its
// picture is taken on the next tick, once the page has settled.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QTimer>

#include <functional>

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
