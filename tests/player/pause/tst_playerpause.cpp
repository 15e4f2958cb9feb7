// Pause and play as a user meets them in the demo (tests/player/pausesuite.h):
// the first pause after an opening, clicked in the first seconds of the
// demo's video, and a skip while paused with the window busy. tst_playerpauselate pauses later in it and plays after its
// end.
#include "pausesuite.h"

#include <QApplication>
#include <QtTest>

using namespace PlayerTest;

class TestPlayerPause : public QObject, public PauseSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { initCase(); }
    void cleanup() { cleanupCase(); }

    void pauseHolds_data() { pauseHoldsRows({ 1000, 4000, 12000 }); }
    void pauseHolds() { PauseSuite::pauseHolds(); }
    void seekInPauseHolds_data() { seekInPauseRows(); }
    void seekInPauseHolds() { PauseSuite::seekInPauseHolds(); }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerPause test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerpause.moc"
