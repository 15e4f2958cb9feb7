// Qt Quick Test runner for the tst_*.qml files beside this file. The
// documents under test come from the player's resources (qrc:/qml/...), as
// the program packs them. Any warning printed while the tests run fails the
// run.

#include "playerwindow.h"

#include <QtQuickTest>
#include <cstdio>

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup() { PlayerTest::installMessageLog(); }
};

int main(int argc, char **argv)
{
    Setup setup;
    const int rc = quick_test_main_with_setup(argc, argv, "tst_playerqml", QUICK_TEST_SOURCE_DIR, &setup);
    const QStringList warnings = PlayerTest::takeWarnings();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "FAIL: %d warning(s) while the QML tests ran:\n%s\n", int(warnings.size()),
                     qPrintable(warnings.join(QLatin1Char('\n'))));
        return rc ? rc : 1;
    }
    return rc;
}

#include "tst_playerqml.moc"
