// The size and modification time an upload row keeps of its file, and the
// row's creation time, against what QFileInfo and QDateTime give for the
// same file and moment: the texts must stay the same in every time zone.

#include "upload/filestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TstFileStamp : public QObject
{
    Q_OBJECT

private:
    static void setZone(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    static QString qtModified(const QString &path)
    {
        return QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
    }

    QByteArray savedZone;
    bool hadZone = false;

private slots:
    void initTestCase()
    {
        hadZone = qEnvironmentVariableIsSet("TZ");
        savedZone = qgetenv("TZ");
    }

    void cleanup()
    {
        if (hadZone)
            setZone(savedZone);
        else {
            qunsetenv("TZ");
            tzset();
        }
    }

    void modificationTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanoseconds");
        const QList<QByteArray> zones{"UTC", "Asia/Shanghai", "America/New_York"};
        for (const QByteArray &zone : zones) {
            const QByteArray z = zone;
            QTest::addRow("%s whole second", z.constData()) << z << qint64(1700000000) << qint64(0);
            QTest::addRow("%s end of a second", z.constData()) << z << qint64(1700000000) << qint64(999999999);
            // 2023-11-05 01:30 in New York happens twice (end of daylight time).
            QTest::addRow("%s repeated local hour", z.constData()) << z << qint64(1699162200) << qint64(250000000);
            QTest::addRow("%s before the epoch, part second", z.constData()) << z << qint64(-2) << qint64(500000000);
            QTest::addRow("%s one second before the epoch", z.constData()) << z << qint64(-1) << qint64(0);
            QTest::addRow("%s the epoch", z.constData()) << z << qint64(0) << qint64(0);
            QTest::addRow("%s past 2038", z.constData()) << z << qint64(4102444800) << qint64(123000000);
        }
    }

    void modificationTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanoseconds);
        setZone(zone);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("clip 1.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("12345"), qint64(5));
        file.close();
        struct timespec times[2];
        times[0].tv_sec = time_t(seconds);
        times[0].tv_nsec = long(nanoseconds);
        times[1] = times[0];
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

        const uploadstamp::FileStamp stamp = uploadstamp::fileStamp(path);
        QVERIFY(stamp.exists);
        QCOMPARE(stamp.size, qint64(5));
        QCOMPARE(stamp.modified, qtModified(path));
    }

    void presence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("empty path") << QStringLiteral("empty");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("link to a file") << QStringLiteral("link");
        QTest::newRow("link to nothing") << QStringLiteral("dangling");
    }

    // Whether the file is there and its size, as QFileInfo says (links
    // followed).
    void presence()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("target.bin"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(4096, 'x')), qint64(4096));
        file.close();
        QString path;
        if (kind == QLatin1String("missing")) {
            path = dir.filePath(QStringLiteral("nothing.bin"));
        } else if (kind == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("sub"));
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("link")) {
            path = dir.filePath(QStringLiteral("link.bin"));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("dangling")) {
            path = dir.filePath(QStringLiteral("dangling.bin"));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.bin")), path));
        }
        const QFileInfo info(path);
        const uploadstamp::FileStamp stamp = uploadstamp::fileStamp(path);
        QCOMPARE(stamp.exists, info.exists());
        if (info.exists()) {
            QCOMPARE(stamp.size, info.size());
            QCOMPARE(stamp.modified, qtModified(path));
        }
    }

    void creationTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Asia/Shanghai") << QByteArray("Asia/Shanghai");
        QTest::newRow("America/New_York") << QByteArray("America/New_York");
    }

    // The text made once a second is the one QDateTime makes now, in the
    // zone the user has.
    void creationTime()
    {
        QFETCH(QByteArray, zone);
        setZone(zone);
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        // The cached text of an earlier row may be from another zone: a
        // new second renews it; the comparison is made within one second.
        QDeadlineTimer deadline(5000);
        bool compared = false;
        while (!compared && !deadline.hasExpired()) {
            const QString before = QDateTime::currentDateTime().toString(format);
            const QString ours = uploadstamp::localNowText();
            const QString after = QDateTime::currentDateTime().toString(format);
            if (before != after)
                continue;
            // Otherwise the text is of a second before the zone changed:
            // the next second renews it.
            compared = ours == before;
        }
        QVERIFY2(compared, "the creation time never matched QDateTime's within 5 s");
    }
};

QTEST_GUILESS_MAIN(TstFileStamp)
#include "tst_filestamp.moc"
