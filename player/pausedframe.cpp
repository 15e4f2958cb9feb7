#include "pausedframe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtDebug>

namespace {
// One frame at 25 frames a second: what a frame without an end time lasts.
constexpr qint64 kDefaultFrameMs = 40;
} // namespace

PausedFrame::PausedFrame(QMediaPlayer *player, QVideoSink *sink, QObject *parent)
    : QObject(parent), m_player(player)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kWaitMs);
    connect(&m_timer, &QTimer::timeout, this, &PausedFrame::check);
    connect(sink, &QVideoSink::videoFrameChanged, this, &PausedFrame::frameShown);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &PausedFrame::stateChanged);
    connect(player, &QMediaPlayer::positionChanged, this, &PausedFrame::positionChanged);
    // A new stream: the last frame of the one before holds nothing of it.
    connect(player, &QMediaPlayer::sourceChanged, this, [this] {
        m_frameStartMs = -1;
        m_frameEndMs = -1;
        m_timer.stop();
    });
}

PausedFrame *PausedFrame::watch(QQuickWindow &window)
{
    // Declared in the window's document, the player and the output hang
    // under the window or under its content item.
    const auto find = [&window](const QString &name) -> QObject * {
        if (QObject *o = window.findChild<QObject *>(name))
            return o;
        return window.contentItem() ? window.contentItem()->findChild<QObject *>(name) : nullptr;
    };
    auto *player = qobject_cast<QMediaPlayer *>(find(QStringLiteral("player")));
    QObject *output = find(QStringLiteral("videoOutput"));
    auto *sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    if (!player || !sink) {
        qWarning() << "PausedFrame: the window has no player or no video output; the paused picture is not watched";
        return nullptr;
    }
    return new PausedFrame(player, sink, &window);
}

void PausedFrame::frameShown(const QVideoFrame &frame)
{
    if (!frame.isValid() || frame.startTime() < 0)
        return;
    m_frameStartMs = frame.startTime() / 1000;
    m_frameEndMs = frame.endTime() > frame.startTime() ? frame.endTime() / 1000 : m_frameStartMs + kDefaultFrameMs;
    if (m_timer.isActive() && mustHold() && frameHolds(m_player->position())) {
        m_timer.stop();
        m_seeks = 0;
    }
}

void PausedFrame::stateChanged(QMediaPlayer::PlaybackState state)
{
    m_seeks = 0;
    m_userSeek = false;
    m_pauseSeekDue = state == QMediaPlayer::PausedState;
    if (state == QMediaPlayer::PausedState)
        m_timer.start();
    else
        m_timer.stop();
}

// A seek while paused (the bar, the keys, a panel's row) prerolls one frame
// as the pause does, and can lose it the same way.
void PausedFrame::positionChanged()
{
    if (m_seeking || !m_player || m_player->playbackState() != QMediaPlayer::PausedState)
        return;
    // The first seek after a pause is the window's own, to the paused frame:
    // it belongs to the pause.
    if (m_pauseSeekDue) {
        m_pauseSeekDue = false;
        return;
    }
    m_seeks = 0;
    m_userSeek = true;
    m_timer.start();
}

bool PausedFrame::mustHold() const
{
    // Before the first frame (sound only, still loading) there is no picture
    // to bring along; at the end of the stream the last frame stands before
    // the end's time and a seek there breaks the stream's data flow.
    return m_player && m_player->playbackState() == QMediaPlayer::PausedState && m_player->isSeekable()
        && m_player->hasVideo() && m_player->mediaStatus() != QMediaPlayer::EndOfMedia && m_frameStartMs >= 0;
}

bool PausedFrame::frameHolds(qint64 position) const
{
    // A millisecond of slack: the frame's start is cut to whole
    // milliseconds, a seek's target may be too.
    return position >= m_frameStartMs - 1 && position < m_frameEndMs;
}

void PausedFrame::check()
{
    if (!mustHold())
        return;
    const qint64 position = m_player->position();
    if (frameHolds(position)) {
        m_seeks = 0;
        return;
    }
    if (!m_userSeek && position - m_frameEndMs > kMaxLagMs) {
        // The video ended before its sound and play went on with the sound
        // alone: the picture is one of the video's end, and the place of the
        // pause is where the user stopped, to be kept.
        qInfo() << "PausedFrame: paused at" << position << "ms, past the video's end (its picture at"
                << m_frameStartMs << "ms); the position stays";
        m_seeks = 0;
        return;
    }
    ++m_seeks;
    qint64 target = 0;
    if (m_userSeek) {
        // A place the user asked for is not given up for the picture before
        // it: the seek is made again, up and back by a millisecond in turn
        // (the media player skips a seek to the very position it stands on).
        if (m_seeks > kUserSeekTries) {
            qWarning() << "PausedFrame: the paused picture stays at" << m_frameStartMs << "ms while the position is"
                       << position << "ms after" << kUserSeekTries << "seeks";
            m_seeks = 0;
            return;
        }
        target = m_seeks % 2 == 1 ? position + 1 : qMax<qint64>(0, position - 1);
    } else if (m_seeks == 1) {
        // Once more to the bar's time, one millisecond beside it within the
        // same frame: the media player skips a seek to the very position it
        // stands on.
        target = position + 1;
    } else {
        // The window's thread stayed too busy for the frame of the bar's
        // time to get through: the bar comes to the picture the user sees
        // instead, a millisecond into its frame so that the seek prerolls
        // that same frame. Play then goes on from the picture.
        target = m_frameStartMs + 1;
        m_seeks = 0;
    }
    qInfo() << "PausedFrame: the paused picture is at" << m_frameStartMs << "ms, the position" << position
            << "ms; seeking to" << target << "ms";
    m_seeking = true;
    m_player->setPosition(target);
    m_seeking = false;
    if (m_seeks > 0)
        m_timer.start();
}
