/*
 * Turns JSON lists of speech and on-screen-text items into export text and saves such text on the
 * user's desktop. The builders keep no state and read members through two tolerant helpers, so a
 * missing or wrongly typed member becomes 0 or empty text instead of stopping the export. Building
 * and saving are separate steps: a caller passes a finished string to the writer, which reports
 * success only once all the bytes are written and the file is closed without an error.
 */
#include "metadataexport.h"

#include "exportnames.h"
#include "timecode.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace launcher {

namespace {

// Milliseconds of a member, fraction cut off; 0 when missing or not a
// number, clamped to what a time code can take.
qint64 wholeMs(const QJsonValue &value)
{
    // The default of 0 covers a missing member or one that is not a number. The limits are applied
    // while the value is still a double, because converting one that does not fit the integer type
    // is undefined. So 1234.9 gives 1234 and 3000000000 gives 2147483647, and the casts to int in
    // srtExportText lose nothing.
    const double d = value.toDouble(0);
    if (!std::isfinite(d))
        return 0;
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return qint64(d);
}

// A member as text: strings as they are, numbers written out (a type code
// the server sent as a number still shows), anything else empty.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return QString();
}

} // namespace

QString desktopDirectory()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : desktop;
}

bool writeExportFile(const QString &fileName, const QString &text)
{
    // The name is appended to the desktop path below, so a separator or ".." could lead out of
    // that directory. Both kinds of slash are refused on every platform.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        qWarning() << "export refused: not a plain file name:" << fileName;
        return false;
    }
    const QString path = desktopDirectory() + QLatin1Char('/') + fileName;
    QFile file;
    if (!openUniqueFile(path, file)) {
        qWarning() << "export: cannot create a file for" << path << file.errorString();
        return false;
    }
    // A full disk or a size limit shows only in a write, the flush or the
    // close: each is checked, and a file that did not get everything goes.
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    // QFile buffers writes, so a full count from write does not yet mean the system took the data;
    // flush forces it out. The expected size includes the three bytes of the mark.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning() << "export: writing" << file.fileName() << "failed:" << file.errorString();
        if (!file.remove())
            qWarning() << "export: the partly written file stays:" << file.fileName() << file.errorString();
        return false;
    }
    qDebug() << "export written:" << file.fileName();
    return true;
}

QString ocrExportText(const QJsonArray &items, int resourceType, int rate, int scale)
{
    const bool video = resourceType == 0;
    QString out;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (video) {
            out += QStringLiteral("时码：") + msToTimeCode(wholeMs(item.value(QLatin1String("inPoint"))), rate, scale)
                + QLatin1Char('-') + msToTimeCode(wholeMs(item.value(QLatin1String("outPoint"))), rate, scale)
                + QLatin1Char('\n');
        }
        // Starts anew for each item, so in a video each item's first detail carries the type line
        // and later ones only their indented content.
        bool first = true;
        for (const QJsonValue &d : item.value(QLatin1String("ocrDetails")).toArray()) {
            const QJsonObject detail = d.toObject();
            const QString content = textOf(detail.value(QLatin1String("content")));
            if (!video) {
                out += content + QLatin1Char('\n');
            } else if (first) {
                out += QStringLiteral("类型：") + formateOcrType(textOf(detail.value(QLatin1String("type"))))
                    + QLatin1Char('\n') + QStringLiteral("内容：") + content + QLatin1Char('\n');
            } else {
                out += QStringLiteral("\t  ") + content + QLatin1Char('\n');
            }
            first = false;
        }
    }
    return out;
}

QString srtExportText(const QJsonArray &items)
{
    QString out;
    int number = 1;
    for (const QJsonValue &value : items) {
        // Skipped before number goes up, so the cues stay numbered without gaps: object, null,
        // object gives cues 1 and 2.
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QString times = QStringLiteral("%1 --> %2")
                                  .arg(msToSrtTime(int(wholeMs(item.value(QLatin1String("inPoint"))))),
                                       msToSrtTime(int(wholeMs(item.value(QLatin1String("outPoint"))))));
        // All three values go into one arg call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the spoken text could be taken for a marker.
        out += QStringLiteral("%1\n%2\n%3\n\n").arg(QString::number(number), times,
                                                   textOf(item.value(QLatin1String("content"))));
        ++number;
    }
    return out;
}

QString timeCodeExportText(const QJsonArray &items)
{
    QString out;
    for (const QJsonValue &value : items) {
        // An element that is not an object reads as an empty one and still adds two empty lines,
        // unlike in srtExportText.
        const QJsonObject item = value.toObject();
        out += textOf(item.value(QLatin1String("timeCodeRange"))) + QLatin1Char('\n')
            + textOf(item.value(QLatin1String("rawcontent"))) + QLatin1Char('\n');
    }
    return out;
}

QString plainExportText(const QJsonArray &items)
{
    QString out;
    // No separator is added: "ab" and "cd" give "abcd", and an element without rawcontent adds
    // nothing.
    for (const QJsonValue &value : items)
        out += textOf(value.toObject().value(QLatin1String("rawcontent")));
    return out;
}

} // namespace launcher
