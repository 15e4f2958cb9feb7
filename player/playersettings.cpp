/*
 * Defines the player's global settings, fills them from a start parameter and can put them back to
 * their initial values. parseParam cuts the text into items, decodes each value and stores it in
 * the matching global, passing numbers through the converters first. It returns nothing, so
 * callers read the globals afterwards; the log path and the privilege flags are not touched by
 * parsing.
 */
#include "playersettings.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>
#include <QUrl>

namespace launcher {

QString hostAddres;
QString tenantId;
QString userId;
QString userName;
QString resourceId;
int initPostionX = 0;
int initPostionY = 0;
// resetSettings repeats this default and the height as literals, so a change here has to be made
// there too.
int width = 458;
int height = 730;
qint64 inpoint = 0;
qint64 outpoint = 0;
int isProductLib = 0;
int theme = 0;
QString logRecordFilePath;
bool downloadPower = false;
bool resourcesBasicOperation = false;
bool resourceAdmin = false;
bool resourcesOperater = false;
bool resourcesOperaternorPlus = false;

namespace {

// Empty text, "12px" and "2147483648" all give 0, which the caller cannot tell from a real 0.
int toInt32(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Keeps "2147483648", which toInt32 would turn into 0.
qint64 toInt64(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QString decoded(const QString &value)
{
    // Only percent escapes are undone: "a%26b" becomes "a&b", while a "+" stays a plus.
    return QUrl::fromPercentEncoding(value.toUtf8());
}

} // namespace

void parseParam(const QString &param)
{
    // Otherwise the marks of the previous resource would stay, and loadResourceDetail would put
    // them on the new one.
    inpoint = 0;
    outpoint = 0;

    // Splitting comes before decoding, so a "%26" inside a value does not end its item.
    const QStringList items = param.split(QLatin1Char('&'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &item : items) {
        // The key is what stands before the first "=", compared whole: a
        // value that happens to contain another key's text (a user called
        // "url=x") can never be taken for that key.
        const int eq = item.indexOf(QLatin1Char('='));
        // The index is -1 without "=" and 0 with an empty key; empty items from "&&" are dropped
        // here too.
        if (eq <= 0)
            continue;
        const QString key = item.left(eq);
        // Nothing behind the "=" still counts: "userId=" clears the id and "height=" sets 0. A
        // repeated key keeps its last value.
        const QString value = decoded(item.mid(eq + 1));

        if (key == QLatin1String("pos")) {
            // The value is already decoded, so "120%7C80" and "120|80" both give x 120 and y 80.
            const QStringList parts = value.split(QLatin1Char('|'), Qt::KeepEmptyParts);
            initPostionX = toInt32(parts.value(0));
            // Without a second part there is no y: it reads as 0 like any
            // other part that is not a number.
            initPostionY = toInt32(parts.value(1));
        } else if (key == QLatin1String("height")) {
            height = toInt32(value);
        } else if (key == QLatin1String("width")) {
            width = toInt32(value);
        } else if (key == QLatin1String("tenantId")) {
            tenantId = value;
        } else if (key == QLatin1String("userId")) {
            userId = value;
        } else if (key == QLatin1String("userName")) {
            userName = value;
        } else if (key == QLatin1String("url")) {
            hostAddres = value;
        } else if (key == QLatin1String("resourceId")) {
            resourceId = value;
        } else if (key == QLatin1String("inpoint")) {
            inpoint = toInt64(value);
        } else if (key == QLatin1String("outpoint")) {
            outpoint = toInt64(value);
        } else if (key == QLatin1String("isProductLib")) {
            isProductLib = toInt32(value);
        } else if (key == QLatin1String("theme")) {
            theme = toInt32(value);
        }
    }

    qDebug() << "X:" << initPostionX << " Y:" << initPostionY << "tenantId:" << tenantId
             << " userId:" << userId << " inpoint:" << inpoint << " outpoint:" << outpoint
             << " resourceId:" << resourceId;
}

// A setting added above needs a line here as well, or its value outlives the reset.
void resetSettings()
{
    hostAddres.clear();
    tenantId.clear();
    userId.clear();
    userName.clear();
    resourceId.clear();
    initPostionX = 0;
    initPostionY = 0;
    width = 458;
    height = 730;
    inpoint = 0;
    outpoint = 0;
    isProductLib = 0;
    theme = 0;
    logRecordFilePath.clear();
    downloadPower = false;
    resourcesBasicOperation = false;
    resourceAdmin = false;
    resourcesOperater = false;
    resourcesOperaternorPlus = false;
}

} // namespace launcher
