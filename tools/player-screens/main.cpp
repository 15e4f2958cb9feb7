// Renders the player window for people to look at, in both themes: a video
// with a marked segment, an audio resource, a picture, an upright video, full
// screen, the basic-information panels of the three kinds (one in edit
// mode), the face panel read-only and editing with a group menu open, the
// voice panel (a search, the plain text, an editor), the on-screen-text
// pages of a video and of a picture, and each dialog (the media error, a
// notice, a confirmation). The resources and media come from the fake
// resource server (the player suites' fixtures). Run
// it through player-screens.sh (under Xvfb, where video frames are drawn).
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
#include <QQuickItem>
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

    // Loads a resource of the fixture as a second start does, then pauses
    // a few seconds in, so a frame shows.
    void open(PlayerWindow &w, const QString &resource, FakeServerProcess *server = nullptr)
    {
        const QString param = QStringLiteral("url=%1&tenantId=t1&userId=u1&userName=zhangwei&resourceId=%2"
                                             "&isProductLib=1&theme=%3")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding((server ? server : &m_server)->baseUrl())),
                                       resource, QString::number(launcher::theme));
        w.model()->messageReceived(param);
        if (waitFor([&] { return w.position() > 1500; }, 5000))
            QMetaObject::invokeMethod(w.player(), "pause");
    }

    void click(PlayerWindow &w, QQuickItem *item)
    {
        if (!item) {
            std::fprintf(stderr, "nothing to click\n");
            ++m_failures;
            return;
        }
        QTest::mouseClick(w.window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QTest::qWait(100);
    }

    // Plays the detail, then pauses a few seconds in, so a frame shows.
    void playAndPause(PlayerWindow &w, const Detail &d)
    {
        w.setResource(detail(d));
        waitFor([&] { return w.position() > 1500 + (d.inpoint * 1000 / 25); });
        QMetaObject::invokeMethod(w.player(), "pause");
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

        // The basic-information panels, one of them in edit mode.
        open(w, QStringLiteral("r-edit-audio"));
        shoot(w, QStringLiteral("basic-audio") + suffix);
        open(w, QStringLiteral("r-edit-picture"));
        shoot(w, QStringLiteral("basic-picture") + suffix);
        open(w, QStringLiteral("r-edit-video"));
        shoot(w, QStringLiteral("basic-video") + suffix);
        click(w, w.visualItem(QStringLiteral("editBtnId")));
        shoot(w, QStringLiteral("basic-video-editing") + suffix);
        w.window()->setProperty("inEditMode", false);
        QMetaObject::invokeMethod(w.object(QStringLiteral("alertId")), "dissmiss");

        // The face panel: every face read-only, then one in edit mode with
        // its group menu open.
        click(w, w.visualItem(QStringLiteral("tabBtnFaceId")));
        click(w, w.visualItem(QStringLiteral("faceAllBtnId")));
        QQuickItem *f3 = w.visualItem(QStringLiteral("faceItem:f3"));
        waitFor([&] { return f3 && w.visualItem(QStringLiteral("facePictureId"), f3)->property("status").toInt() == 1; },
                5000);
        shoot(w, QStringLiteral("faces") + suffix);
        click(w, w.visualItem(QStringLiteral("faceReviseBtnId"), f3));
        shoot(w, QStringLiteral("faces-editing") + suffix);
        click(w, w.visualItem(QStringLiteral("faceGroupBoxId"), f3));
        shoot(w, QStringLiteral("face-group-menu") + suffix);
        QTest::keyClick(w.window(), Qt::Key_Escape);
        click(w, w.visualItem(QStringLiteral("faceReviseBtnId"), f3));

        // The voice panel: its empty search box with the hint, a search with its red match, the plain-text view
        // and an open editor; the on-screen-text pages of a video and of a
        // picture.
        if (m_textServer) {
            open(w, QStringLiteral("r-text-video"), m_textServer);
            click(w, w.visualItem(QStringLiteral("tabBtnVoiceId")));
            shoot(w, QStringLiteral("voice") + suffix);
            QMetaObject::invokeMethod(w.visualItem(QStringLiteral("searchContentId")), "search",
                                      Q_ARG(QString, QStringLiteral("新闻")));
            QMetaObject::invokeMethod(w.visualItem(QStringLiteral("searchContentId")), "markVoiceToDown");
            w.visualItem(QStringLiteral("searchInputId"))->setProperty("text", QStringLiteral("新闻"));
            shoot(w, QStringLiteral("voice-search") + suffix);
            click(w, w.visualItem(QStringLiteral("radioBtn2Id")));
            shoot(w, QStringLiteral("voice-text") + suffix);
            click(w, w.visualItem(QStringLiteral("radioBtn1Id")));
            click(w, w.visualItem(QStringLiteral("editBtnId")));
            QQuickItem *list = w.visualItem(QStringLiteral("voiceListId"));
            click(w, w.visualItem(QStringLiteral("modifyBtnId"), w.visualItem(QStringLiteral("voiceItem:9"), list)));
            shoot(w, QStringLiteral("voice-editing") + suffix);
            w.window()->setProperty("inEditMode", false);

            click(w, w.visualItem(QStringLiteral("tabBtnOcrId")));
            shoot(w, QStringLiteral("ocr-titles") + suffix);
            click(w, w.visualItem(QStringLiteral("ocrLogoRadioId")));
            shoot(w, QStringLiteral("ocr-logos") + suffix);
            click(w, w.visualItem(QStringLiteral("ocrTitleRadioId")));
            open(w, QStringLiteral("r-text-picture"), m_textServer);
            click(w, w.visualItem(QStringLiteral("tabBtnOcrId")));
            shoot(w, QStringLiteral("ocr-picture") + suffix);
        }

        // The window's notice and confirmation.
        QMetaObject::invokeMethod(w.window(), "alert", Q_ARG(QVariant, QStringLiteral("保存成功")));
        shoot(w, QStringLiteral("notice") + suffix);
        QMetaObject::invokeMethod(w.object(QStringLiteral("alertId")), "dissmiss");
        QVariant none;
        QMetaObject::invokeMethod(w.window(), "confirmDelTimeCode", Q_RETURN_ARG(QVariant, none),
                                  Q_ARG(QVariant, QStringLiteral("删除时码段")), Q_ARG(QVariant, QVariantMap()),
                                  Q_ARG(QVariant, QStringLiteral("确认删除")),
                                  Q_ARG(QVariant, QStringLiteral("确定删除该时码段?")));
        shoot(w, QStringLiteral("confirmation") + suffix);
        QMetaObject::invokeMethod(w.object(QStringLiteral("myMessageDialog")), "close");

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
    // The server of the speech and on-screen-text resources.
    void setTextServer(FakeServerProcess *server) { m_textServer = server; }

private:
    QDir m_out;
    FakeServerProcess &m_server;
    FakeServerProcess *m_textServer = nullptr;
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
    FakeServerProcess server(QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), QStringLiteral(VISTREL_TEST_MEDIA_DIR));
    if (!server.start()) {
        std::fprintf(stderr, "fake server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    FakeServerProcess textServer(QStringLiteral(VISTREL_FIXTURE_DIR "/speechtext.json"),
                                 QStringLiteral(VISTREL_TEST_MEDIA_DIR));
    if (!textServer.start()) {
        std::fprintf(stderr, "fake server: %s\n", qPrintable(textServer.errorString()));
        return 1;
    }
    Shooter shooter(out, server);
    shooter.setTextServer(&textServer);
    shooter.run(0);
    shooter.run(1);
    return shooter.failures() ? 1 : 0;
}
