#pragma once

// The size and modification time an upload task row keeps of its file, and
// the creation time of the row, made without the costs QFileInfo and
// QDateTime add on a large import: QFileInfo::lastModified() goes through
// local time and toSecsSinceEpoch() back again (a time-zone lookup each way,
// per file), although the row only keeps the seconds since the epoch.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace uploadstamp {

struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    // Seconds since the epoch as text, as QFileInfo::lastModified() gives
    // them.
    QString modified;
};

// One stat of the file (links followed, as QFileInfo does).
inline FileStamp fileStamp(const QString &path)
{
    FileStamp stamp;
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(st.st_size);
    // Qt keeps the time in milliseconds and divides them (towards zero).
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1000000;
    // Qt takes a zero time for "unknown" and gives the local midnight of the
    // epoch for it: that one rare case goes the long way.
    stamp.modified = ms != 0 ? QString::number(ms / 1000)
                             : QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
    return stamp;
}

// The local time now as "yyyy-MM-dd hh:mm:ss". The text changes once a
// second, so the local-time conversion is made once a second per thread.
inline QString localNowText()
{
    thread_local qint64 second = 0;
    thread_local QString text;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (text.isEmpty() || now != second) {
        second = now;
        text = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return text;
}

} // namespace uploadstamp
