// Qt Quick Test runner for the tst_*.qml files beside this file. The
// documents under test come from the client's resources (qrc:/qml/...). Any
// warning printed while the tests run fails the run.

#include "qmltypes.h"
#include "qmlwarnings.h"

#include <QtQuickTest>
#include <QQmlEngine>
#include <cstdio>

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup()
    {
        Q_INIT_RESOURCE(qml);
        QmlWarnings::install();
    }

public slots:
    void applicationAvailable() { registerLauncherQmlTypes(); }
};

int main(int argc, char **argv)
{
    // Locale-ordered lists (the import list's audio files) compare the same
    // on every machine.
    qputenv("LANG", "C.UTF-8");
    qunsetenv("LC_ALL");
    qunsetenv("LC_COLLATE");
    Setup setup;
    const int rc = quick_test_main_with_setup(argc, argv, "tst_qmlcomponents", QUICK_TEST_SOURCE_DIR, &setup);
    const QStringList warnings = QmlWarnings::take();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "FAIL: %d warning(s) while the QML tests ran:\n%s\n", int(warnings.size()),
                     qPrintable(warnings.join(QLatin1Char('\n'))));
        return rc ? rc : 1;
    }
    return rc;
}

#include "tst_qmlcomponents.moc"
