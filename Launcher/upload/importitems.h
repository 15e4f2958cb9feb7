#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The fields of new items of the import dialog's list, made for the list's
// script (js/util.js) in C++: the script engine spends most of an addition of
// thousands of files on the ids and texts of each item, here a few string
// operations per path. The script still builds each item (one object
// literal) and groups the items.
//
// Exposed to QML as the singleton "ImportItems" of "an.upload" 1.0
// (registerLauncherQmlTypes), one instance per engine. GUI thread only, as the
// engine that calls it.
class ImportItems : public QObject
{
    Q_OBJECT
public:
    // What a path is to the grouping of the list (flags).
    enum Kind {
        Ordinary = 0,
        TextFile = 1,        // extension ".txt" or ".TXT": goes behind its video
        SeparatedAudio = 2,  // nameA1.wav: an audio track of a separated video
        SeparatedVideo = 4,  // nameV0.mp4: a video whose tracks are files of their own
    };
    Q_ENUM(Kind)

    explicit ImportItems(QObject *parent = nullptr);

    // The fields of one new item per path, in the order of paths, as columns:
    //   "ids": three new ids per path (id, resourceId, batchid), random UUIDs
    //          in 8-4-4-4-12 lower-case hex;
    //   "fileNames": the path's last "/"-separated part;
    //   "extensions": the file name from its last "." on ("" without one);
    //   "resourceNames": the file name before its last "." ("" without one);
    //          for a separated video the part before its V (or v) and digit;
    //   "audioOwnNames": for a separated audio track the name before its A
    //          (or a) and number ("" for any other path);
    //   "types": the type code of the file's type (fileTypeLabel);
    //   "kinds": Kind flags.
    Q_INVOKABLE QVariantMap newItemFields(const QStringList &paths) const;

    // The file type label of a file name: the first row of the type table
    // whose extension ends the lower-cased name (optionally followed by "?"
    // and anything); "其他" when none does.
    Q_INVOKABLE QString fileTypeLabel(const QString &fileName) const { return fileTypeLabelOf(fileName); }

    // count new random UUIDs, 8-4-4-4-12 lower-case hex.
    static QStringList newIds(int count);
    static QString fileTypeLabelOf(const QString &fileName);
    // The type code of a file type label (视音频 0, 音频 1, 图片 3, 文档 4,
    // 图书 17, anything else 100).
    static int typeCodeOf(const QString &label);
    // The name before "V0.mp4" of a separated video (*name may be empty);
    // false when fileName is none.
    static bool separatedVideoName(const QString &fileName, QString *name);
    // The name before "A1.wav" of a separated audio track; false when
    // fileName is none.
    static bool separatedAudioName(const QString &fileName, QString *name);
};
