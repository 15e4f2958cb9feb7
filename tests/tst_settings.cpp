// Per-user settings, the theme row and start at log-in: what the session
// object stores in the task database, what it applies to the running client,
// and the autostart entry it writes in a temporary home.

#include "platform/autostart.h"
#include "platform/installpaths.h"
#include "startup.h"
#include "sessionfixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

// Checks how a session object reads, saves and applies settings, and also covers the autostart
// texts and file, the login server keys of the ini file and the splitting of stored credentials.
// init gives every test function and data row a new database and the login T1/U1, and the tests
// build their TestSession on top of that. Results are checked in return values, in rows read
// straight from the database and in the launcher globals. Those globals belong to the whole
// process, so a test that depends on a particular starting value, as applyMembers does, sets it
// before it saves.
class TstSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        db = std::make_unique<SessionDb>();
        QVERIFY(db->isValid());
        // The record is reset first and the user id written after it, so the reset cannot undo the
        // id. The write lock lasts to the end of init and is released before the test body starts.
        resetLoginRecord(2, QStringLiteral("T1"));
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = QStringLiteral("U1");
    }

    // QVERIFY and QCOMPARE return from a test at the first failure, so the database is released
    // here, where Qt Test also comes after a failed test.
    void cleanup() { db.reset(); }

    void defaultText()
    {
        TestSession session;
        // The comparison is character by character, so member order, spacing and the spelling of
        // the keys are all part of the expected default.
        const QString expected = QStringLiteral(
            "{\"lastFolderRow\":0,\"selectFolderTreeIds\":\"\",\"lastFolderId\":\"_PUBLIC_DOMAIN_\","
            "\"lastFolderName\":\"公共资源\",\"lastScpInIndex\":0,\"isTopMainWindow\":false,"
            "\"dragUseHightCodeFile\":true,\"workMode\":1,\"maxUploadTaskCount\":5,\"maxDownloadTaskCount\":5}");
        QCOMPARE(session.getMySetting(), expected);
        // The exact comparison does not show that the text parses, so this also proves that the
        // default is a JSON object, the form a save accepts.
        QVERIFY(QJsonDocument::fromJson(expected.toUtf8()).isObject());
        // A row with an empty text still reads as the default.
        QVERIFY(db->exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values('T1','U1','','x')"));
        QCOMPARE(session.getMySetting(), expected);
    }

    void saveInsertsThenUpdates()
    {
        TestSession session;
        ShellWindow root;
        session.attachShell(&root, nullptr);
        QSignalSpy changed(&session, &BaseSlotsClass::notifySettingDataSetChanged);
        // This first text has no isTopMainWindow member; the second one has it, which matters for
        // the root.calls check at the end.
        QVERIFY(session.saveOrUpdateMySetting("{\"workMode\":0,\"maxUploadTaskCount\":3}"));
        QVERIFY(session.saveOrUpdateMySetting("{\"workMode\":1,\"maxUploadTaskCount\":4,\"isTopMainWindow\":true}"));
        QCOMPARE(changed.count(), 2);
        const auto rows = db->rows("select CONTENT, UPDATE_TIME from COM_SETTING where TENANTID='T1' and USERID='U1'");
        // One row after two saves shows that the second save updated the row the first had
        // inserted.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QString("{\"workMode\":1,\"maxUploadTaskCount\":4,\"isTopMainWindow\":true}"));
        // fromString gives an invalid date when the text does not match the pattern, so this
        // checks the stored time format without knowing the time itself.
        QVERIFY(QDateTime::fromString(rows.at(0).at(1).toString(), "yyyy-MM-dd hh:mm:ss").isValid());
        // The text comes back as it was saved, not rebuilt from the applied values or filled up
        // with default members.
        QCOMPARE(session.getMySetting(), rows.at(0).at(0).toString());
        QCOMPARE(launcher::workMode, 1);
        QCOMPARE(launcher::maxUploadTaskCount, 4);
        // A single entry, although two saves succeeded: the first text does not mention the on-top
        // state and so leaves the window alone.
        QCOMPARE(root.calls, QStringList{"topWindow:true"});
    }

    // getMySetting treats an empty row like a missing one, but a save must not: choosing insert
    // because the content is empty would leave two rows for T1/U1.
    void emptyRowIsUpdatedNotDoubled()
    {
        QVERIFY(db->exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values('T1','U1','','x')"));
        TestSession session;
        QVERIFY(session.saveOrUpdateMySetting("{\"workMode\":0}"));
        const auto rows = db->rows("select CONTENT from COM_SETTING where TENANTID='T1' and USERID='U1'");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QString("{\"workMode\":0}"));
    }

    void otherUsersRowsUntouched()
    {
        // The row shares tenant T1 with the logged-in user, so a save that looked up its row by
        // tenant alone would overwrite it and be caught here.
        QVERIFY(db->exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values('T1','U2','{\"a\":1}','x')"));
        TestSession session;
        QVERIFY(session.saveOrUpdateMySetting("{\"workMode\":0}"));
        QCOMPARE(db->rows("select CONTENT from COM_SETTING where USERID='U2'").at(0).at(0).toString(), QString("{\"a\":1}"));
    }

    void refusedTexts_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("not JSON") << QString("maxUploadTaskCount=3");
        // Valid JSON, but not an object: parsing alone is not enough for a text to be accepted.
        QTest::newRow("array") << QString("[1,2]");
        QTest::newRow("empty") << QString();
    }
    void refusedTexts()
    {
        QFETCH(QString, content);
        TestSession session;
        QSignalSpy changed(&session, &BaseSlotsClass::notifySettingDataSetChanged);
        // A refusal has to be complete: false is returned, no change is signalled, no row is
        // written and the running upload count stays as it was.
        QVERIFY(!session.saveOrUpdateMySetting(content));
        QCOMPARE(changed.count(), 0);
        QVERIFY(db->rows("select * from COM_SETTING").isEmpty());
        QCOMPARE(launcher::maxUploadTaskCount, 12);
    }

    void saveWithoutLogin()
    {
        {
            // The inner braces release the write lock before the session is built and the save
            // runs.
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->userId.clear();
        }
        TestSession session;
        // The text itself is acceptable, as emptyRowIsUpdatedNotDoubled shows, so the refusal
        // comes from the empty user id.
        QVERIFY(!session.saveOrUpdateMySetting("{\"workMode\":0}"));
        QVERIFY(db->rows("select * from COM_SETTING").isEmpty());
    }

    // Both counts are limited to 1 through 12: 30 and 13 become 12, while 0 and -3 become 1. A
    // member that is absent, null or of the wrong type leaves the running value unchanged.
    void applyMembers_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("download");
        QTest::addColumn<int>("workMode");
        QTest::addColumn<bool>("hiFile");
        // Starting values: upload 7, download 8, workMode 1, hiFile true.
        QTest::newRow("above twelve") << "{\"maxUploadTaskCount\":30,\"maxDownloadTaskCount\":13}" << 12 << 12 << 1 << true;
        QTest::newRow("zero and negative") << "{\"maxUploadTaskCount\":0,\"maxDownloadTaskCount\":-3}" << 1 << 1 << 1 << true;
        QTest::newRow("in range") << "{\"maxUploadTaskCount\":5,\"maxDownloadTaskCount\":12}" << 5 << 12 << 1 << true;
        QTest::newRow("null counts skipped") << "{\"maxUploadTaskCount\":null,\"maxDownloadTaskCount\":null}" << 7 << 8 << 1 << true;
        QTest::newRow("absent members skipped") << "{}" << 7 << 8 << 1 << true;
        // Nothing is converted: the strings "3" and "0" are not numbers here, 2.5 is not rounded
        // to a count, and 0 does not stand for false.
        QTest::newRow("wrong types skipped")
            << "{\"maxUploadTaskCount\":\"3\",\"maxDownloadTaskCount\":2.5,\"workMode\":\"0\",\"dragUseHightCodeFile\":0}"
            << 7 << 8 << 1 << true;
        // Both values differ from the starting ones, so the row fails if either member is ignored.
        QTest::newRow("workMode and high-rate file") << "{\"workMode\":0,\"dragUseHightCodeFile\":false}" << 7 << 8 << 0
                                                     << false;
    }
    void applyMembers()
    {
        QFETCH(QString, content);
        QFETCH(int, upload);
        QFETCH(int, download);
        QFETCH(int, workMode);
        QFETCH(bool, hiFile);
        {
            launcher::LoginWriteLocker lock;
            // 7 and 8 differ from each other and from the limits 1 and 12, so swapped counts, or a
            // limit applied to a skipped member, would show.
            launcher::maxUploadTaskCount = 7;
            launcher::maxDownloadTaskCount = 8;
            launcher::workMode = 1;
            launcher::dragUseHightCodeFile = true;
        }
        TestSession session;
        ShellWindow root;
        session.attachShell(&root, nullptr);
        // The save succeeds for every row, including those with wrong types: an unusable member is
        // skipped and does not cause the whole text to be refused.
        QVERIFY(session.saveOrUpdateMySetting(content));
        const UserPreferences p = launcher::preferencesSnapshot();
        QCOMPARE(p.maxUploadTaskCount, upload);
        QCOMPARE(p.maxDownloadTaskCount, download);
        QCOMPARE(p.workMode, workMode);
        QCOMPARE(p.dragUseHightCodeFile, hiFile);
        // The on-top state changes only when the text says so.
        QVERIFY(root.calls.isEmpty());
    }

    void theme()
    {
        TestSession session;
        // Starting at 1 makes visible that getTheme, finding no row, both returns 0 and writes it
        // to currentTheme.
        launcher::currentTheme = 1;
        QCOMPARE(session.getTheme(), 0);
        QCOMPARE(launcher::currentTheme, 0);

        session.updateTheme(1);
        // The theme is stored under a fixed tenant and user, not under the logged-in T1/U1.
        auto rows = db->rows("select CONTENT from COM_SETTING where TENANTID='DefaultTenant-Admin-Theme' and USERID='admin'");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QString("1"));
        QCOMPARE(launcher::currentTheme, 1);
        // The second update has to reuse the row; the count of one below would be two if it
        // inserted again.
        session.updateTheme(0);
        rows = db->rows("select CONTENT from COM_SETTING where TENANTID='DefaultTenant-Admin-Theme' and USERID='admin'");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QString("0"));
        // Stored as 1 again because 0 is also the result for a missing row; reading back 1 proves
        // that getTheme used the stored value.
        session.updateTheme(1);
        QCOMPARE(session.getTheme(), 1);
        QCOMPARE(BaseSlotsClass::themeChangeDatagram(1), QString("currentThemeChange:1"));

        // The theme row is no user's settings row.
        QCOMPARE(session.getMySetting(), BaseSlotsClass::defaultSettingText());
    }

    void themeWithoutDatabase()
    {
        TestSession session;
        launcher::DB->close();
        // Without a database the theme cannot be stored, yet the running client still changes to
        // it.
        session.updateTheme(1);
        // Compared before getTheme is called, since getTheme can itself set currentTheme, as
        // theme() shows.
        QCOMPARE(launcher::currentTheme, 1);
        QCOMPARE(session.getTheme(), 0);
        QCOMPARE(session.getMySetting(), BaseSlotsClass::defaultSettingText());
        // An empty object is accepted in applyMembers, so the failure here is due to the closed
        // database.
        QVERIFY(!session.saveOrUpdateMySetting("{}"));
    }

    void launchAgentText()
    {
        const QString text = autostart::launchAgentText("/A/bin/Launcher.app/");
        // The path passed in ends with a slash, and the program path is joined to it without a
        // second one.
        QVERIFY(text.contains("\t\t<string>/A/bin/Launcher.app/Contents/MacOS/Launcher</string>\n"));
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
        QVERIFY(text.endsWith("</dict>\n</plist>\n"));
        // The template is 411 bytes with its placeholder.
        QCOMPARE(text.toUtf8().size() - QByteArray("/A/bin/Launcher.app/").size() + QByteArray("{appPath}").size(), 411);
        // The text is XML, so an ampersand in the path has to be written as an entity or the file
        // would not parse.
        QVERIFY(autostart::launchAgentText("/A&B/").contains("/A&amp;B/Contents"));
    }

    void desktopEntryEscaping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QString("/opt/q/Launcher") << QString("Exec=\"/opt/q/Launcher\"");
        QTest::newRow("blank") << QString("/opt/my q/Launcher") << QString("Exec=\"/opt/my q/Launcher\"");
        // Two escaping steps add up. Within the quoted argument, a quote, dollar or backtick gets
        // one backslash; the desktop file's string rules then double that backslash, so each of
        // the three ends up behind two.
        QTest::newRow("quote dollar backtick") << QString("/o/a\"b$c`d") << QString("Exec=\"/o/a\\\\\"b\\\\$c\\\\`d\"");
        // The same two steps on a backslash: one becomes two for the quoted argument, and two
        // become four for the string value.
        QTest::newRow("backslash") << QString("/o/a\\b") << QString("Exec=\"/o/a\\\\\\\\b\"");
        // A percent sign starts a field code in an Exec line, so a literal one is doubled.
        QTest::newRow("percent") << QString("/o/100%/L") << QString("Exec=\"/o/100%%/L\"");
        // The line break becomes a backslash and the letter n. Left as it is, it would end the
        // Exec line and turn the rest of the path into a key of its own.
        QTest::newRow("line break") << QString("/o/a\nX=1") << QString("Exec=\"/o/a\\nX=1\"");
    }
    void desktopEntryEscaping()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        const QStringList lines = autostart::desktopEntryText(path).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains("[Desktop Entry]"));
        QVERIFY(lines.contains("Type=Application"));
        // contains on a string list matches a whole line, so extra text before or after the Exec
        // value fails too.
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(" | ")));
        QCOMPARE(lines.filter(QRegularExpression("^X=")).size(), 0);
    }

    void startOnPower()
    {
        QTemporaryDir home;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // Points the autostart folder into the temporary home, so the entries written and removed
        // below do not touch those of the user running the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
        TestSession session;
        const QString entry = home.path() + "/config/autostart/com.norvel.app.Launcher.desktop";
        QCOMPARE(autostart::entryPath(), entry);
        QVERIFY(!session.isStartOnPower());
        // Nothing to remove.
        QVERIFY(session.enableStartOnPower(false));

        // The directory does not exist yet.
        QVERIFY(session.enableStartOnPower(true));
        QVERIFY(session.isStartOnPower());
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compares with the unescaped path, which holds as long as the test executable's own path
        // has no character that the entry escapes.
        QVERIFY(f.readAll().contains("Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\""));
        f.close();

        QVERIFY(session.enableStartOnPower(false));
        QVERIFY(!session.isStartOnPower());
        QVERIFY(!QFile::exists(entry));

        // A configuration "directory" that is a file: reported, not pretended.
        QFile blocker(home.path() + "/blocked");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // No autostart folder can be created below a plain file, so enabling must return false and
        // the state must still read as off.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/blocked"));
        QVERIFY(!session.enableStartOnPower(true));
        QVERIFY(!session.isStartOnPower());
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void loginServerSettings_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("table");
        QTest::newRow("defaults") << QVariantMap{} << "https://login.quelme.example"
                                  << "https://login.quelme.example/wcm/verifyids.jsp" << "-+_/$=";
        // The trailing slash is dropped from the origin, and the page is the origin followed by
        // /wcm/verifyids.jsp, which avoids a double slash.
        QTest::newRow("origin sets the page") << QVariantMap{{"loginServerUrl", "http://127.0.0.1:8/"}}
                                              << "http://127.0.0.1:8" << "http://127.0.0.1:8/wcm/verifyids.jsp" << "-+_/$=";
        // A page given explicitly wins and may be on another host than the origin.
        QTest::newRow("page of its own") << QVariantMap{{"loginServerUrl", "http://a"}, {"loginPageUrl", "http://b/p"}}
                                         << "http://a" << "http://b/p" << "-+_/$=";
        QTest::newRow("table set") << QVariantMap{{"appZubTable", "abcdef"}} << "https://login.quelme.example"
                                   << "https://login.quelme.example/wcm/verifyids.jsp" << "abcdef";
        // The table accepted in the row above has six characters; this one has three and is
        // ignored in favour of the default.
        QTest::newRow("table of the wrong length") << QVariantMap{{"appZubTable", "abc"}} << "https://login.quelme.example"
                                                   << "https://login.quelme.example/wcm/verifyids.jsp" << "-+_/$=";
    }
    void loginServerSettings()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QString, origin);
        QFETCH(QString, page);
        QFETCH(QString, table);
        QTemporaryDir dir;
        QVariantMap ini = TestSupport::InstallRoot::minimalIni();
        // The row's keys are laid over the minimal set, so a key present in both takes the row's
        // value.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            ini.insert(it.key(), it.value());
        const QString path = dir.path() + "/Launcher.ini";
        {
            // The braces destroy the QSettings object, which writes its pending values to disk,
            // before the reader opens the same file.
            QSettings s(path, QSettings::IniFormat);
            for (auto it = ini.cbegin(); it != ini.cend(); ++it)
                s.setValue(it.key(), it.value());
        }
        LauncherIni reader(path);
        QVERIFY(reader.readHostAddress());
        QVERIFY(reader.readRemaining(InstallPaths::fromExecutableDir(dir.path() + "/bin/Launcher.app/Contents/MacOS")));
        QCOMPARE(launcher::loginServerUrl, origin);
        QCOMPARE(launcher::loginPageUrl, page);
        QCOMPARE(launcher::appZubTable, table);
    }

    void userCenterCredentials()
    {
        launcher::userCenterSignSecret = QStringLiteral("1234567");
        launcher::userCenterAppKey = QStringLiteral("7");
        // Split at the first colon only: the user is 5 and the password a:b, since a password may
        // itself contain colons.
        launcher::userCenterBasicAuth = QStringLiteral("5:a:b");
        TestSession session;
        const QVariantMap c = session.userCenterCredentials();
        QCOMPARE(c.value("signSecret").toString(), QString("1234567"));
        QCOMPARE(c.value("appKey").toString(), QString("7"));
        QCOMPARE(c.value("basicUser").toString(), QString("5"));
        QCOMPARE(c.value("basicPassword").toString(), QString("a:b"));
    }

private:
    // Holds a database only between init and cleanup; the tests use it to prepare rows and to read
    // them without going through the session.
    std::unique_ptr<SessionDb> db;
};

// The generated main also creates the application object, which startOnPower needs for
// applicationFilePath.
QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
