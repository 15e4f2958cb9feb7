#pragma once

// The media's own clock as the player suites read it: the stream's time stamp
// of each frame the window's video sink is given, and each position the
// player reports (the pipeline's, in ms). A loaded machine delays when a test
// looks, never which frame is decoded, so checks made on these do not depend
// on wall time.

#include "playerwindow.h"

#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QVideoFrame>
#include <QVideoSink>

struct MediaClock
{
    QList<qint64> frames;
    QList<qint64> positions;
    QMetaObject::Connection frameConnection;
    QMetaObject::Connection positionConnection;

    // Records from now on, what came before forgotten; false when the window
    // has no video sink or no player. The connections live as long as
    // context, or until the next start.
    bool start(QObject *context, PlayerTest::PlayerWindow &w)
    {
        stop();
        frames.clear();
        positions.clear();
        QQuickItem *output = w.item("videoOutput");
        QVideoSink *sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
        auto *player = qobject_cast<QMediaPlayer *>(w.player());
        if (!sink || !player)
            return false;
        frameConnection = QObject::connect(sink, &QVideoSink::videoFrameChanged, context, [this](const QVideoFrame &frame) {
            if (frame.isValid() && frame.startTime() >= 0)
                frames.append(frame.startTime() / 1000);
        });
        positionConnection = QObject::connect(player, &QMediaPlayer::positionChanged, context,
                                              [this](qint64 position) { positions.append(position); });
        return true;
    }

    void stop()
    {
        QObject::disconnect(frameConnection);
        QObject::disconnect(positionConnection);
    }

    // What was recorded, for a failure's message.
    QString text() const
    {
        const auto join = [](const QList<qint64> &list) {
            QStringList texts;
            for (qint64 stamp : list)
                texts << QString::number(stamp);
            return texts.join(QLatin1Char(' '));
        };
        return QStringLiteral("positions: %1; frames: %2").arg(join(positions), join(frames));
    }
};
