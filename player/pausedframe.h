#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;
class QVideoFrame;
class QVideoSink;

// Keeps the paused picture on the frame of the bar's time.
//
// Qt 6.4's GStreamer video sink hands each decoded frame to the window's
// thread and waits a few hundred milliseconds for it; when that thread is
// busy (a seek that waits for the pipeline, a paint, a loaded machine) the
// frame is dropped. While playing the next frame follows at once, but the
// frame a pause or a seek in pause prerolls is the only one: once dropped,
// the picture stays on an older frame while the bar shows the paused time.
// So, while the player is paused, this checks that the last frame given to
// the video sink holds the position. If it does not after a pause, it seeks
// once more to the same place; if that frame is lost too, the bar comes to
// the frame the picture shows, so that what the user sees, the bar's time
// and the place play goes on from agree. A pause far past the picture is no
// lost frame but sound beyond the video's end, and its place is kept. After
// a seek in pause (the bar, the keys, a panel's row) the place asked for
// stands: the seek is made again a few times.
class PausedFrame : public QObject
{
    Q_OBJECT
public:
    PausedFrame(QMediaPlayer *player, QVideoSink *sink, QObject *parent = nullptr);

    // Watches the player and the video output of a player window; nullptr,
    // logged, when the window has neither.
    static PausedFrame *watch(QQuickWindow &window);

    // How long a pause or a seek is given to bring its frame.
    static constexpr int kWaitMs = 500;
    static constexpr int kUserSeekTries = 6;
    // How far past the picture a pause may lie for the picture still to be
    // the one before a lost frame: the lag of a busy window's thread stays
    // well below it. Farther off, the video ended before its sound and the
    // picture is one of its end (the pause's seek prerolls the last key
    // frame there); the bar is not pulled back to it.
    static constexpr qint64 kMaxLagMs = 1000;

private:
    void frameShown(const QVideoFrame &frame);
    void stateChanged(QMediaPlayer::PlaybackState state);
    void positionChanged();
    void check();
    bool mustHold() const;
    bool frameHolds(qint64 position) const;

    QPointer<QMediaPlayer> m_player;
    QTimer m_timer;
    qint64 m_frameStartMs = -1;
    qint64 m_frameEndMs = -1;
    int m_seeks = 0;
    bool m_seeking = false;
    bool m_userSeek = false; // the frame awaited is that of a seek in pause
    bool m_pauseSeekDue = false; // the window's seek after a pause is to come
};
