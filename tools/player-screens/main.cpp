// Renders the player window for people to look at, in both themes: a video
// with a marked segment, an audio resource, a picture, an upright video, full
// screen, and each dialog (the media error, a notice, a confirmation). The
// media come from the fake resource server. Run it through player-screens.sh
// (under Xvfb, where video frames are drawn).
//
//   player-screens <output directory>

#include "fakeserverprocess.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace PlayerTest;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

class Shooter
{
public:
    Shooter(const QDir &out, FakeServerProcess &server) : m_out(out), m_server(server) {}

    QString url(const QString &file) const { return m_server.baseUrl() + QStringLiteral("/files/") + file; }

    // Grabs the window once it has drawn a frame after everything settled.
    bool shoot(PlayerWindow &w, const QString &name)
    {
        QTest::qWait(300);
        const QImage image = w.window()->grabWindow();
        const QString path = m_out.filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++m_failures;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

    // Plays the detail, then pauses a few seconds in, so a frame shows.
    void playAndPause(PlayerWindow &w, const Detail &d)
    {
        w.setResource(detail(d));
        waitFor([&] { return w.position() > 1500 + (d.inpoint * 1000 / 25); });
        QMetaObject::invokeMethod(w.player(), "pause");
    }

    // One of the player's own components, created in the window's document
    // so that it finds the window's theme and names.
    QObject *component(PlayerWindow &w, const QByteArray &qml)
    {
        QQmlComponent c(&w.engine());
        c.setData("import QtQuick\nimport \"qrc:/qml/component\"\n" + qml, QUrl(QStringLiteral("qrc:/qml/screens.qml")));
        QObject *o = c.beginCreate(qmlContext(w.window()));
        if (!o) {
            std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
            ++m_failures;
            return nullptr;
        }
        o->setParent(w.window()->contentItem());
        o->setProperty("parent", QVariant::fromValue(w.window()->contentItem()));
        c.completeCreate();
        return o;
    }

    void run(int theme)
    {
        const QString suffix = theme ? QStringLiteral("-black") : QStringLiteral("-white");
        launcher::resetSettings();
        launcher::theme = theme;
        PlayerWindow w;
        if (!w.create()) {
            std::fprintf(stderr, "%s\n", qPrintable(w.error()));
            ++m_failures;
            return;
        }
        w.window()->setPosition(40, 40);
        w.window()->setHeight(730);
        w.attachModel();
        if (!QTest::qWaitForWindowExposed(w.window()))
            std::fprintf(stderr, "the window was not shown\n");

        Detail video;
        video.streamUrl = url(QStringLiteral("seg25.mp4"));
        video.iconUrl = url(QStringLiteral("landscape.png"));
        video.width = 320;
        video.height = 180;
        video.inpoint = 125;
        video.outpoint = 500;
        video.markPoint = true;
        playAndPause(w, video);
        shoot(w, QStringLiteral("video") + suffix);

        Detail upright = video;
        upright.streamUrl = url(QStringLiteral("upright.mp4"));
        upright.width = 1080;
        upright.height = 1920;
        upright.inpoint = upright.outpoint = 0;
        upright.markPoint = false;
        playAndPause(w, upright);
        shoot(w, QStringLiteral("upright") + suffix);

        Detail audio;
        audio.type = 1;
        audio.streamUrl = url(QStringLiteral("audio.m4a"));
        playAndPause(w, audio);
        shoot(w, QStringLiteral("audio") + suffix);

        Detail picture;
        picture.type = 3;
        picture.iconUrl = url(QStringLiteral("landscape.png"));
        picture.width = 640;
        picture.height = 360;
        w.setResource(detail(picture));
        waitFor([&] { return w.item(QStringLiteral("imageViewId"))->property("status").toInt() == 1; });
        shoot(w, QStringLiteral("picture") + suffix);

        playAndPause(w, video);
        QVariant full;
        const QRect normal = w.window()->geometry();
        QMetaObject::invokeMethod(w.window(), "fullPlayer", Q_RETURN_ARG(QVariant, full));
        // Xvfb has no window manager to make the window full screen: the
        // tool stands in for it and gives the window the screen.
        if (!waitFor([&] { return w.window()->width() > normal.width(); }, 2000))
            w.window()->setGeometry(w.window()->screen()->geometry());
        waitFor([&] { return w.window()->width() > normal.width(); }, 3000);
        shoot(w, QStringLiteral("fullscreen") + suffix);
        QMetaObject::invokeMethod(w.window(), "fullPlayer", Q_RETURN_ARG(QVariant, full));
        if (!waitFor([&] { return w.window()->geometry() == normal; }, 2000))
            w.window()->setGeometry(normal);

        if (QObject *alert = component(w, "Alert { mainwindow: appWindow; mWidth: 180; height: 100; tickInterval: 600000 }")) {
            QMetaObject::invokeMethod(alert, "openAlert", Q_ARG(QVariant, QStringLiteral("提示")),
                                      Q_ARG(QVariant, QStringLiteral("保存成功")));
            shoot(w, QStringLiteral("notice") + suffix);
            QMetaObject::invokeMethod(alert, "dissmiss");
        }
        if (QObject *confirm = component(w, "MyMessageDialog { mainwindow: appWindow; width: 260; height: 146 }")) {
            QMetaObject::invokeMethod(confirm, "openDialog", Q_ARG(QVariant, QStringLiteral("删除语音数据")),
                                      Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QStringLiteral("确认删除")),
                                      Q_ARG(QVariant, QStringLiteral("确定要删除该语音吗?")));
            shoot(w, QStringLiteral("confirmation") + suffix);
            QMetaObject::invokeMethod(confirm, "close");
        }

        // Last: closing the error dialog closes the window.
        m_server.addFault({{"path", "/files/seg25.mp4"}, {"status", 404}});
        Detail broken = video;
        broken.inpoint = broken.outpoint = 0;
        broken.markPoint = false;
        w.setResource(detail(broken));
        QObject *dialog = w.object(QStringLiteral("errorDialogId"));
        waitFor([&] { return dialog->property("visible").toBool(); });
        shoot(w, QStringLiteral("error") + suffix);
        m_server.clearFaults();
    }

    int failures() const { return m_failures; }

private:
    QDir m_out;
    FakeServerProcess &m_server;
    int m_failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    FakeServerProcess server(QString(), QStringLiteral(VISTREL_TEST_MEDIA_DIR));
    if (!server.start()) {
        std::fprintf(stderr, "fake server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    Shooter shooter(out, server);
    shooter.run(0);
    shooter.run(1);
    return shooter.failures() ? 1 : 0;
}
