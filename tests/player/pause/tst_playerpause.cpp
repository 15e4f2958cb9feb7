// Pause and play as a user meets them in the demo (tests/player/pausesuite.h):
// the first pause after an opening, clicked in the first seconds of the
// demo's video, a skip while paused with the window busy, and a pause in the
// sound of a video whose picture ended before it. tst_playerpauselate pauses
// later in it and plays after its end.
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
    void pauseAfterVideoEndHolds() { PauseSuite::pauseAfterVideoEndHolds(); }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerPause test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerpause.moc"
