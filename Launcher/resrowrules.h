#pragma once

#include <QJsonObject>
#include <QString>

// What the library derives from one resource row (the file lists' row format)
// for a download, a drag-out and the download mark of the list: which
// rendition is meant, under which resource id, and the local file name. One
// rule set, so that a file written by a download is the file the list and the
// drag look for.
struct ResRowRules
{
    // A favourite that stands for a part of its resource: longer than its
    // in-out range, or of a clip class ("片段", "场景", "镜头").
    bool clip = false;
    // An asset-library resource whose files are only partly on the server's
    // storage (fileStatus above 2).
    bool assetPartial = false;
    // The main (high-rate) file is meant: the row has one main file and the
    // user prefers high-rate files.
    bool highRate = false;
    // linkResId when the row is a link, else id.
    QString effectiveId;
    // The row's own id when it is a link, else empty.
    QString favouriteId;
    // The local file name (cleaned with launcher::filterTargetName).
    QString targetName;
};

// The fields of a row that its rules read, for a caller that has them at
// hand before (or instead of) a row object.
struct ResRowFields
{
    QString id;
    QString linkResId;
    QString name;
    QString ccid;
    QString extName;
    QString hiFileName;
    QString lowFileName;
    double inpoint = 0;
    double outpoint = 0;
    double resLength = 0;
    int fileStatus = 0;
    int standardRate = 0;
    int standardScale = 0;
    bool isFavoritesRes = false;
    bool bVA = false;
};

// The rules of row. isAssetLib: the row belongs to the asset library;
// preferHighRate: the user's setting launcher::dragUseHightCodeFile.
ResRowRules resRowRules(const QJsonObject &row, bool isAssetLib, bool preferHighRate);
ResRowRules resRowRules(const ResRowFields &row, bool isAssetLib, bool preferHighRate);

// "片段", "场景" and "镜头": the classes of resources that are parts of another.
bool isClipClass(const QString &ccid);
