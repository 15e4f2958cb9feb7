// Renders a gallery of the client's common components in both themes to PNG
// files, for people to look at. Run it through qml-gallery.sh (under Xvfb).
//
//   qml-gallery <gallery.qml> <output directory>

#include "qmltypes.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QUrl>
#include <cstdio>

// Exits with 2 for wrong arguments and with 1 when the directory, the QML document or a picture
// fails. Once the view is shown, a repeating timer does the work: each timeout saves the theme
// requested one interval earlier and then requests the next.
int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <gallery.qml> <output directory>\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        for (const QQmlError &e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.show();

    const QStringList names{QStringLiteral("gallery-white.png"), QStringLiteral("gallery-black.png")};
    int theme = 0;
    int rc = 0;
    QTimer step;
    step.setInterval(1200);   // longer than the 400 ms theme fade and the pop-ups' transitions
    QObject::connect(&step, &QTimer::timeout, &app, [&]() {
        const QImage image = view.grabWindow();
        const QString path = QDir(outDir).filePath(names.at(theme));
        // A failed save only marks rc, so the other theme still gets its picture.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            rc = 1;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        // theme indexes the file names and is also the showTheme argument. The first timeout saves
        // gallery-white.png and requests theme 1; the second saves gallery-black.png, reaches the
        // list's size of 2 and exits.
        if (++theme >= names.size()) {
            step.stop();
            app.exit(rc);
            return;
        }
        QMetaObject::invokeMethod(view.rootObject(), "showTheme", Q_ARG(QVariant, theme));
    });
    // Requested before the timer starts, so the first picture gets a full interval to settle.
    QMetaObject::invokeMethod(view.rootObject(), "showTheme", Q_ARG(QVariant, 0));
    step.start();
    return app.exec();
}
