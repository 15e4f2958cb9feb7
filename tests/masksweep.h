#pragma once

// Log lines that carry a credential value, made at random for the masking
// sweep of tst_logmanager: each value is random printable text with blanks,
// quotes, separators, line ends, scheme words and credential names at its
// start and end, with marker() somewhere in it, set in the forms the client
// logs (headers, cookie lists, QDebug strings, JSON, addresses), each
// written the way its writer writes it (QJsonDocument escapes, QDebug
// quotes, QUrl encodes). A masked line that still holds marker() shows part of a value.

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace masksweep {

inline QString marker()
{
    return QStringLiteral("S3CR3T");
}

// The text QDebug writes for a string: quoted, its quotes and backslashes
// escaped.
inline QString debugQuoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

class LineMaker
{
public:
    explicit LineMaker(quint32 seed)
        : rng(seed)
    {
    }

    QString value()
    {
        static const QStringList starts = {"", "", "", "Bearer ", "Basic ", "Token ", "token: ", "password=",
                                           "cookie:", "Authorization: Bearer ", "x_token=", "\"pwd\":", "pwd: ",
                                           "session=", "{", "[", "'", "\"", "\\\"", " ", "; ", ", "};
        static const QStringList ends = {"", "", "", " token:", " password=", "cookie=", ";", "\"", "'", "\\\"",
                                         ": ", "=", " Bearer", "\"x\":", "}", "]", " ", "secret: \""};
        static const QStringList specials = {" ", "  ", "'", "\"", "\\\"", ";", ",", ":", "=", "; ", ", ", ": ",
                                             " = ", "Bearer ", "Basic ", "token: ", "password=", "cookie=",
                                             "session=", "\"x\":\"", "{", "}", "[", "]", "&", "#", "\\", "'a'",
                                             "\n", "\r\n", "\r", "\n  "};
        QStringList pieces;
        const int count = int(rng.bounded(7));
        for (int k = 0; k < count; ++k) {
            if (rng.bounded(2) == 0) {
                QString run;
                const int length = 1 + int(rng.bounded(4));
                for (int c = 0; c < length; ++c)
                    run += QChar(ushort(0x20 + rng.bounded(0x7f - 0x20)));
                pieces << run;
            } else {
                pieces << pick(specials);
            }
        }
        pieces.insert(int(rng.bounded(count + 1)), marker());
        return pick(starts) + pieces.join(QString()) + pick(ends);
    }

    // One line of each form for the value.
    QStringList lines(const QString &value)
    {
        return {header(value), cookieList(value), debugStrings(value), json(value), address(value)};
    }

private:
    QString pick(const QStringList &list) { return list.at(int(rng.bounded(list.size()))); }

    // A name that is a credential wherever it stands.
    QString name()
    {
        static const QStringList names = {"password", "newPwd", "X-Auth-Token", "secret_access_key", "appZub",
                                          "signature", "ticket", "JSESSIONID", "Cookie", "Authorization",
                                          "accessKeyId", "refreshTokenValue", "session", "passwd", "SESSID",
                                          "access_token"};
        return pick(names);
    }

    QString header(const QString &value)
    {
        static const QStringList headers = {"Authorization", "Cookie", "Set-Cookie", "X-Auth-Token",
                                            "Proxy-Authorization"};
        static const QStringList before = {"", "request headers: ", "GET /p HTTP/1.1\r\nHost: h\r\n"};
        static const QStringList after = {"", "\r\nAccept: */*", "\nnext line"};
        return pick(before) + pick(headers) + pick({": ", ":", " : "}) + value + pick(after);
    }

    QString cookieList(const QString &value)
    {
        const QString pair = name() + QLatin1Char('=') + value;
        switch (rng.bounded(4)) {
        case 0:
            return "Cookie: a=1; " + pair + "; b=2";
        case 1:
            return "cookie=theme=dark; " + pair + "; lang=zh";
        case 2:
            return "Set-Cookie: " + pair + "; Path=/; HttpOnly";
        default:
            return pair + "; Path=/";
        }
    }

    QString debugStrings(const QString &value)
    {
        const QString key = name();
        const QString separator = pick({"=", ":", ": ", " = "});
        QString out;
        switch (rng.bounded(4)) {
        case 0:
            QDebug(&out) << "login with" << key + separator << value;
            break;
        case 1:
            QDebug(&out) << key + separator + value << "done";
            break;
        case 2:
            QDebug(&out).noquote() << "login" << key + separator << value << "next";
            break;
        default:
            QDebug(&out) << "user" << "bob" << "my " + key + separator << value << "next";
            break;
        }
        return out;
    }

    QString json(const QString &value)
    {
        QJsonValue member = value;
        switch (rng.bounded(3)) {
        case 1:
            member = QJsonObject{{"v", value}, {"c", "}"}};
            break;
        case 2:
            member = QJsonArray{value, 1};
            break;
        default:
            break;
        }
        QJsonObject object{{"user", "u"}, {name(), member}, {"n", 1}};
        // Text that reads like a credential in a member after it (its name
        // sorts last): masking it must not undo the first value's verdict.
        if (rng.bounded(3) == 0)
            object.insert("zz", pick({"invalid password: try again", "Set-Cookie=x", "see token=abc", "cookie: none",
                                      "{\"pwd\":\"q\"}", "Authorization: none"}));
        if (rng.bounded(3) == 0)
            object = QJsonObject{{"data", object}, {"ok", true}};
        const QString text = QString::fromUtf8(
            QJsonDocument(object).toJson(rng.bounded(4) == 0 ? QJsonDocument::Indented : QJsonDocument::Compact));
        switch (rng.bounded(3)) {
        case 0:
            return "reply: " + text;
        case 1: {
            QString out;
            QDebug(&out) << "body" << text << "took" << 5 << "ms";
            return out;
        }
        default:
            return "content: " + debugQuoted(debugQuoted(text)) + " next";
        }
    }

    QString address(const QString &value)
    {
        static const QStringList queryNames = {"code", "sid", "auth", "key", "api_key", "x-auth", "token",
                                               "ticket", "sessionid", "access_token", "cookie", "password"};
        QUrl url(QStringLiteral("https://login.example/dist/index.html"));
        QUrlQuery query;
        query.addQueryItem("lang", "zh");
        query.addQueryItem(pick(queryNames), value);
        query.addQueryItem("x", "1");
        if (rng.bounded(2) == 0) {
            url.setQuery(query);
        } else {
            url.setQuery(QStringLiteral("lang=zh"));
            url.setFragment(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        }
        if (rng.bounded(2) == 0)
            return "newUrl: " + url.toString();
        QString out;
        QDebug(&out) << "load" << url << "done";
        return out;
    }

    QRandomGenerator rng;
};

} // namespace masksweep
