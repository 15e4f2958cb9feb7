#include "platform/mediahttp.h"
#include "platform/playerpaths.h"
#include "playersettings.h"
#include "resmodel.h"
#include "qttranslations.h"
#include "singleinstance.h"
#include "startup.h"
#include "startupload.h"
#include "testseam.h"

#include <QApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QUrl>

int main(int argc, char *argv[])
{
    // The rounding policy only takes effect when set before the application
    // object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication app(argc, argv);
    // Qt's own dialogs and menus speak the user's language.
    launcher::installQtTranslations(&app, QLocale(), launcher::qtTranslationsDirectory());
    SingleInstance instance(launcher::playerInstanceId(QCoreApplication::applicationFilePath()));

    QString argStrParam = launcher::processArguments(app.arguments());
    qDebug() << "main argStrParam:" << argStrParam;

    const PlayerPaths paths = PlayerPaths::fromExecutableDir(QCoreApplication::applicationDirPath());
    launcher::setupFileLogging(paths);
    // Before any media opens: it decides which HTTP library streams use.
    launcher::preferStableMediaHttp();

    if (argStrParam.isEmpty()) {
        argStrParam = launcher::builtInParameter(paths.iniFilePath);
        if (launcher::resourceIdOf(launcher::parameterProper(argStrParam)).isEmpty())
            qDebug() << "no start parameter and no resource configured for a start without one: the player starts empty";
    }
    const QString param = launcher::parameterProper(argStrParam);

    const launcher::TestSeam seam = launcher::testSeam();
    if (instance.isRunning()) {
        qDebug() << "app isRunning resourceId:" << launcher::resourceIdOf(param);
        // A player that ends before it has taken the parameter leaves it to
        // this start, which then plays it itself.
        const SingleInstance::HandOver handOver = instance.handOver(param, seam.forwardTimeoutMs);
        if (handOver == SingleInstance::HandOver::Failed) {
            qWarning() << "forwarding the start parameter to the running player failed";
            return 1;
        }
        if (handOver == SingleInstance::HandOver::Unconfirmed) {
            qWarning() << "the running player did not confirm the start parameter within" << seam.forwardTimeoutMs
                       << "ms; it has it, and plays it when it reads it, unless it ends first";
            return 2;
        }
        if (handOver == SingleInstance::HandOver::Taken)
            return 0;
        qDebug() << "the running player ended before it took the start parameter; this start plays it";
    }

    launcher::parseParam(param);

    QQmlApplicationEngine engine;
    QQmlComponent component(&engine, QUrl(seam.document));
    if (!component.isReady()) {
        qDebug() << "component create error info:" << component.errorString();
        return -1;
    }
    QScopedPointer<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.data());
    if (!window) {
        qDebug() << "component create error info:" << "the document's root object is not a window";
        return -1;
    }
    window->setFlag(Qt::WindowStaysOnTopHint, true);
    window->setX(launcher::initPostionX);
    window->setY(launcher::initPostionY);
    window->setHeight(launcher::height);

    ResModel resModel(window);
    app.installEventFilter(&resModel);
    // Queued: a forwarded parameter loads its resource from the event loop,
    // never from inside the single-instance socket's handler, whose waits
    // would then run under it.
    QObject::connect(&instance, &SingleInstance::messageReceived, &resModel, &ResModel::messageReceived,
                     Qt::QueuedConnection);

    // The start-up load. Its requests wait in event loops of their own, so a
    // parameter forwarded meanwhile loads its resource inside them and
    // supersedes this load, and a close ends it.
    launcher::runStartUpLoad(resModel, *window, *engine.rootContext());

    // Closing the last window ends the event loop only once it runs: a
    // window closed during the start-up load ends the player here.
    const int code = resModel.windowClosed() ? 0 : app.exec();
    // A start from now on waits for the lock rather than for this player,
    // which reads no more parameters.
    instance.stopListening();
    app.removeEventFilter(&resModel);
    return code;
}
