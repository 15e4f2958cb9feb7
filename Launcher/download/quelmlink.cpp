#include "quelmlink.h"

#include <QStringList>
#include <QUrl>

void parseQuelmLink(const QString &link, QUELM_PROTOCOL_PARAM *param)
{
    // Every link starts from nothing: a field of an earlier link must not
    // speak for this one (another user, another application).
    *param = QUELM_PROTOCOL_PARAM();
    QString text = link;
    // Only a leading prefix is the scheme; the same text inside the link is data.
    const QString prefix = QStringLiteral("quelm://downloadTask/mox?");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    param->protocol = QStringLiteral("quelm://downloadTask/mox");
    const int question = text.indexOf(QLatin1Char('?'));
    if (question >= 0)
        text = text.mid(question + 1);

    struct Key
    {
        const char *name;
        QString QUELM_PROTOCOL_PARAM::*field;
    };
    static const Key keys[] = {
        {"guid=", &QUELM_PROTOCOL_PARAM::guid},
        {"appId=", &QUELM_PROTOCOL_PARAM::appId},
        {"taskId=", &QUELM_PROTOCOL_PARAM::taskId},
        {"containFolderRes=", &QUELM_PROTOCOL_PARAM::containFolderRes},
        {"userId=", &QUELM_PROTOCOL_PARAM::userId},
        {"tenantId=", &QUELM_PROTOCOL_PARAM::tenantId},
        {"userName=", &QUELM_PROTOCOL_PARAM::userName},
    };
    const QStringList items = text.split(QLatin1Char('&'));
    for (const QString &item : items) {
        for (const Key &key : keys) {
            const QString name = QLatin1String(key.name);
            if (!item.contains(name))
                continue;
            QString value = item;
            value.remove(name);
            param->*(key.field) = QUrl::fromPercentEncoding(value.toUtf8());
            break;
        }
    }
}
