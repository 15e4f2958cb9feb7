// The JSON text writer of the file lists' pages: every value it writes must
// be the text QJsonDocument::toJson(Compact) makes of the same value, read
// back with QString::fromUtf8, since QML gets and the log shows that text.

#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

// Qt's text of one value, without the brackets of the array that holds it.
QString qtText(const QJsonValue &value)
{
    // QJsonDocument is built from an array or an object, so a bare value goes in as a one-element
    // array. Compact output puts just the two brackets around it: 0.75 gives [0.75], six
    // characters, and mid(1, 4) is 0.75 again.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

} // namespace

class TstJsonText : public QObject
{
    Q_OBJECT

private slots:
    void strings_data();
    void strings();
    void numbers_data();
    void numbers();
    void integersAndBooleans();
};

void TstJsonText::strings_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("plain") << QStringLiteral("clip_0.mp4");
    QTest::newRow("quotes and backslashes") << QStringLiteral("\\\\nas\\vol \"a\" \\\"b\\\" /c/");
    QTest::newRow("named escapes") << QStringLiteral("a\bb\fc\nd\re\tf");
    // The length 9 takes in the literal's eight characters and its terminating NUL, so a zero
    // character stands inside the string, followed by another one and by 0x1e. Without a length,
    // fromLatin1 would stop at the first NUL.
    QTest::newRow("other controls") << QString::fromLatin1("\x01\x1f\x0b end\x7f", 9) + QChar(0) + QChar(0x1e);
    QTest::newRow("escape at both ends") << QStringLiteral("\"middle\n");
    QTest::newRow("cjk") << QStringLiteral("城市更新 现场采访 第1条");
    QTest::newRow("latin-1 and symbols") << QStringLiteral("café – ½ € ™");
    QTest::newRow("surrogate pair") << QStringLiteral("film 🎬 end 😀");
    QTest::newRow("non-characters") << QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfeff);
    // Half a surrogate pair has no UTF-8 form of its own. The expected text comes from Qt's
    // writer, so these rows hold appendString to whatever Qt puts in its place.
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xd83c) + QStringLiteral("b");
    QTest::newRow("lone high surrogate at end") << QStringLiteral("a") + QChar(0xdbff);
    QTest::newRow("lone low surrogate") << QString(QChar(0xdc00)) + QStringLiteral("z");
    QTest::newRow("low before high") << QString(QChar(0xdc00)) + QChar(0xd800);
}

void TstJsonText::strings()
{
    QFETCH(QString, value);
    // Starting from a non-empty text shows that appendString adds at the end and leaves what is
    // already there alone.
    QString out = QStringLiteral("prefix");
    jsontext::appendString(out, value);
    QCOMPARE(out, QStringLiteral("prefix") + qtText(QJsonValue(value)));
}

void TstJsonText::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("integral") << 15000.0;
    QTest::newRow("negative integral") << -42.0;
    QTest::newRow("fraction") << 0.75;
    // As a double the sum is 0.30000000000000004, so a writer that rounds to fewer than 17
    // significant digits fails here.
    QTest::newRow("long fraction") << 0.1 + 0.2;
    QTest::newRow("negative fraction") << -1234.5678;
    QTest::newRow("tiny") << 1e-9;
    QTest::newRow("file size") << 4294967296.0 * 3;
    QTest::newRow("below 2^53") << 9007199254740991.0;
    QTest::newRow("2^53") << 9007199254740992.0;
    QTest::newRow("above 2^53") << 1e17;
    QTest::newRow("huge") << 1.7976931348623157e308;
    // JSON has no number for the infinities and NaN; Qt writes null for them.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void TstJsonText::numbers()
{
    QFETCH(double, value);
    QString out;
    jsontext::appendDouble(out, value);
    QCOMPARE(out, qtText(QJsonValue(value)));
}

void TstJsonText::integersAndBooleans()
{
    // Up to 2^53, 9007199254740992, a double holds every whole number. exact + 1 is the first one
    // it can't hold, so a detour through double would change its last digit.
    const qint64 exact = qint64(1) << 53;
    for (const qint64 v : {qint64(0), qint64(7), qint64(-1), qint64(25), qint64(-2147483647 - 1), qint64(2147483647),
                           exact, -exact, exact + 1, -exact - 1, std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()}) {
        QString out;
        jsontext::appendInt(out, v);
        QCOMPARE(out, qtText(QJsonValue(v)));
    }
    QString out;
    jsontext::appendBool(out, true);
    out += QLatin1Char(',');
    jsontext::appendBool(out, false);
    QCOMPARE(out, qtText(true) + QLatin1Char(',') + qtText(false));
}

QTEST_GUILESS_MAIN(TstJsonText)
#include "tst_jsontext.moc"
