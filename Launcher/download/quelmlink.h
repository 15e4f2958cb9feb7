#pragma once

#include <QString>

// A parsed quelm://downloadTask/mox? download link. The spare texts are part
// of the record's layout and are neither read nor written.
struct QUELM_PROTOCOL_PARAM
{
    QString protocol;
    QString tenantId;
    QString userId;
    QString userName;
    QString guid;
    QString spare1;
    QString appId;
    QString taskId;
    QString spare2;
    QString spare3;
    QString containFolderRes;
};

// Parses link into param, which starts empty: the fields the link does not
// name stay empty. A leading "quelm://downloadTask/mox?" is the scheme; the
// rest after the first "?" holds the items. The key of an item is the
// first of "guid=", "appId=", "taskId=", "containFolderRes=", "userId=",
// "tenantId=", "userName=" that occurs in it; its value is the item without
// that key, percent-decoded as UTF-8 (a link handed over as a URL arrives
// percent-encoded, and an "&" inside a value can only travel encoded).
void parseQuelmLink(const QString &link, QUELM_PROTOCOL_PARAM *param);
