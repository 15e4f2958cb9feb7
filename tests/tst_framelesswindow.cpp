// The frameless main window's mechanics: hit areas, dragging and its clamps,
// resizing from the bands, double-click toggling, keys, and the input that is
// swallowed while nobody is logged in.

#include "framelesswindow.h"
#include "launcherglobal.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Events are built by hand and passed straight to the window with sendEvent, so each one is
// handled before the call returns and its effects can be compared on the next line. A gesture is a
// sequence of the small helpers: hover() sets the area under the pointer, press() starts, dragTo()
// moves with the button held, release() ends. The expected numbers rest on the geometry from
// init(): top-left (30, 60), 1100 x 730, minimum 900 x 600.
class TstFramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around every data row, not just around every test function,
    // so no row sees a window that another row moved or resized.
    void init();
    void cleanup();

    void constructionFlags();
    void hitAreas_data();
    void hitAreas();
    void stripFollowsWidth();
    void hoverCursors_data();
    void hoverCursors();
    void dragClamps_data();
    void dragClamps();
    void resizeSteps_data();
    void resizeSteps();
    void zeroDistanceDoesNothing();
    void clientAreaMoveReportsPosition();
    void movableSwitchesResizing();
    void blockedStates_data();
    void blockedStates();
    void keys();
    void ctrlAInText_data();
    void ctrlAInText();
    void swallowedBeforeLogin();

private:
    // Takes window coordinates and derives the screen point from where the window is now. That
    // suits events that don't follow a moving window; a held move uses dragTo() instead.
    void send(QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons,
              Qt::MouseButton button = Qt::NoButton);
    void hover(const QPoint &local) { send(QEvent::MouseMove, local, Qt::NoButton); }
    void press(const QPoint &local) { send(QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton); }
    // A move with the left button held, to a point given in screen coordinates.
    void dragTo(const QPoint &global);
    // The released button is named as the cause but is absent from the held buttons, as Qt reports
    // a real release.
    void release(const QPoint &local) { send(QEvent::MouseButtonRelease, local, Qt::NoButton, Qt::LeftButton); }
    int areaOf(const QPoint &p) { return w->getArea(p); }

    // Owned by the test and valid only between init() and cleanup().
    FramelessWindow *w = nullptr;
};

// The user id has to be set before any input is sent, because the window swallows moves, presses
// and double clicks while it is empty. swallowedBeforeLogin() clears it again on purpose.
void TstFramelessWindow::init()
{
    launcher::sLoginInfo->userId = QStringLiteral("u1");
    w = new FramelessWindow;
    w->setMinimumSize(QSize(900, 600));
    w->setGeometry(30, 60, 1100, 730);
}

// A failed check returns from the test function at once, so the window is freed here and not at
// the end of each test. The login info is global and would otherwise leak into the next test.
void TstFramelessWindow::cleanup()
{
    delete w;
    w = nullptr;
    launcher::sLoginInfo->userId.clear();
}

void TstFramelessWindow::send(QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons,
                              Qt::MouseButton button)
{
    const QPointF global = QPointF(w->position() + local);
    // The local point is passed twice, as item position and as window position; for an event sent
    // to the window itself they are the same.
    QMouseEvent event(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The reverse of send(): the screen point is fixed and the local one follows from the window's
// current position. After a first drag has moved the window, the same screen point therefore gives
// a different local point, as with a real pointer.
void TstFramelessWindow::dragTo(const QPoint &global)
{
    const QPointF local = QPointF(global - w->position());
    QMouseEvent event(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void TstFramelessWindow::constructionFlags()
{
    const Qt::WindowFlags f = w->flags();
    for (Qt::WindowType t : {Qt::Window, Qt::FramelessWindowHint, Qt::WindowSystemMenuHint,
                             Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        QVERIFY(f.testFlag(t));
    QVERIFY(w->isMovable());
    QVERIFY(w->isResizable());
    QVERIFY(!w->isInloading());
    w->topWindow(true);
    QVERIFY(w->flags().testFlag(Qt::WindowStaysOnTopHint));
    // Taking the window off the top must clear that one hint and leave the others, so the
    // frameless hint is checked again afterwards.
    w->topWindow(false);
    QVERIFY(!w->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
}

// The areas count row by row, 1 2 3 along the top, 4 5 6 in the middle, 7 8 9 at the bottom, with
// 5 for the title strip and 10 for the rest. The bands cover coordinates up to 8 and from W - 8 or
// H - 8 on: x = 1091 is still strip or edge, x = 1092 is right band. W and H themselves lie one
// past the last pixel and still count as band.
void TstFramelessWindow::hitAreas_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("area");
    const int W = 1100, H = 730;
    QTest::newRow("top-left corner") << QPoint(8, 8) << 1;
    QTest::newRow("origin") << QPoint(0, 0) << 1;
    QTest::newRow("top edge starts at 9") << QPoint(9, 8) << 2;
    QTest::newRow("top edge before right band") << QPoint(W - 9, 0) << 2;
    QTest::newRow("top-right corner") << QPoint(W - 8, 0) << 3;
    QTest::newRow("top-right at W") << QPoint(W, 8) << 3;
    QTest::newRow("left edge") << QPoint(0, 9) << 4;
    QTest::newRow("left edge last row") << QPoint(8, H - 9) << 4;
    QTest::newRow("right edge") << QPoint(W - 8, 9) << 6;
    QTest::newRow("right edge at W") << QPoint(W, 300) << 6;
    QTest::newRow("bottom-left") << QPoint(8, H - 8) << 7;
    QTest::newRow("bottom edge") << QPoint(9, H) << 8;
    QTest::newRow("bottom-right") << QPoint(W - 8, H - 8) << 9;
    QTest::newRow("strip top-left") << QPoint(9, 9) << 5;
    QTest::newRow("strip bottom") << QPoint(500, 42) << 5;
    QTest::newRow("strip right end") << QPoint(W - 9, 20) << 5;
    QTest::newRow("below the strip") << QPoint(500, 43) << 10;
    QTest::newRow("client area") << QPoint(500, 400) << 10;
}

void TstFramelessWindow::hitAreas()
{
    QFETCH(QPoint, pos);
    QFETCH(int, area);
    QCOMPARE(areaOf(pos), area);
}

// The strip ends 9 short of the width, 1100 - 9 = 1091, and has to be recomputed on a resize. With
// a stale rectangle, x = 1291 in the widened window would not be reported as strip.
void TstFramelessWindow::stripFollowsWidth()
{
    QCOMPARE(w->titleRect.right(), 1091);
    w->resize(1300, 730);
    QCOMPARE(w->titleRect.right(), 1291);
    QCOMPARE(areaOf(QPoint(1291, 30)), 5);
    QCOMPARE(areaOf(QPoint(1292, 30)), 6);
}

// Rows are named after the area they hit; 5 is left out because the strip has no resize cursor.
// Opposite corners share a diagonal, so 1 and 9 expect one shape, 3 and 7 the other.
void TstFramelessWindow::hoverCursors_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("shape");
    QTest::newRow("1") << QPoint(2, 2) << int(Qt::SizeFDiagCursor);
    QTest::newRow("2") << QPoint(300, 2) << int(Qt::SizeVerCursor);
    QTest::newRow("3") << QPoint(1097, 2) << int(Qt::SizeBDiagCursor);
    QTest::newRow("4") << QPoint(2, 300) << int(Qt::SizeHorCursor);
    QTest::newRow("6") << QPoint(1097, 300) << int(Qt::SizeHorCursor);
    QTest::newRow("7") << QPoint(2, 727) << int(Qt::SizeBDiagCursor);
    QTest::newRow("8") << QPoint(300, 727) << int(Qt::SizeVerCursor);
    QTest::newRow("9") << QPoint(1097, 727) << int(Qt::SizeFDiagCursor);
}

void TstFramelessWindow::hoverCursors()
{
    QFETCH(QPoint, pos);
    QFETCH(int, shape);
    hover(pos);
    QCOMPARE(int(w->cursor().shape()), shape);
    // Back in the client area the window's own cursor returns.
    hover(QPoint(500, 400));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w->area, 10);
    // A window that cannot be resized keeps its cursor.
    w->setResizable(false);
    hover(pos);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

// The expected position is 30 + dx held between -W/2 and screen width - 100, and 60 + dy held
// between 0 and screen height - 100. For dx = -5000 the sum is -4970, which stops at -550. The
// screen size is read at run time, so the rows don't depend on one display.
void TstFramelessWindow::dragClamps_data()
{
    QTest::addColumn<QPoint>("pointerDelta");
    QTest::addColumn<QPoint>("expected");
    const int sw = QGuiApplication::primaryScreen()->geometry().width();
    const int sh = QGuiApplication::primaryScreen()->geometry().height();
    QTest::newRow("plain move") << QPoint(40, 25) << QPoint(70, 85);
    QTest::newRow("far left stops at -W/2") << QPoint(-5000, 0) << QPoint(-550, 60);
    QTest::newRow("far right keeps 100") << QPoint(5000, 0) << QPoint(sw - 100, 60);
    QTest::newRow("above the screen stops at 0") << QPoint(0, -500) << QPoint(30, 0);
    QTest::newRow("far down keeps 100") << QPoint(0, 5000) << QPoint(30, sh - 100);
}

void TstFramelessWindow::dragClamps()
{
    QFETCH(QPoint, pointerDelta);
    QFETCH(QPoint, expected);
    QSignalSpy moved(w, &FramelessWindow::positionChanged);
    QSignalSpy top(w, &FramelessWindow::topPressed);
    const QPoint grip(200, 20);
    hover(grip);
    press(grip);
    QCOMPARE(top.count(), 1);
    // The grip at local (200, 20) is (230, 80) on screen; for the plain move the pointer goes to
    // (270, 105) and the window follows by the same (40, 25).
    dragTo(QPoint(30, 60) + grip + pointerDelta);
    QCOMPARE(w->position(), expected);
    QCOMPARE(w->size(), QSize(1100, 730));
    QCOMPARE(moved.count(), 1);
    // The signal must carry the clamped position, not the one the pointer asked for.
    QCOMPARE(moved.at(0).at(0).toInt(), expected.x());
    QCOMPARE(moved.at(0).at(1).toInt(), expected.y());
}

// A left or top band moves that edge and changes the size by the opposite amount: in row 1, x = 30
// - 20 = 10 and width = 1100 + 20 = 1120. An edge band ignores the other axis, so the 50 in row 2
// and the 7 in row 4 have no effect. Below the minimum the size is clamped first and the position
// follows from the fixed edge: the right edge is 30 + 1100 = 1130, so x = 1130 - 900 = 230; the
// bottom is 790, so y = 790 - 600 = 190.
void TstFramelessWindow::resizeSteps_data()
{
    QTest::addColumn<QPoint>("grip");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // Window (30, 60) 1100 x 730, minimum 900 x 600.
    QTest::newRow("1 grow up-left") << QPoint(2, 2) << QPoint(-20, -10) << QRect(10, 50, 1120, 740);
    QTest::newRow("2 grow up") << QPoint(300, 2) << QPoint(50, -10) << QRect(30, 50, 1100, 740);
    QTest::newRow("3 up-right") << QPoint(1097, 2) << QPoint(20, -10) << QRect(30, 50, 1120, 740);
    QTest::newRow("4 shrink from left") << QPoint(2, 300) << QPoint(30, 7) << QRect(60, 60, 1070, 730);
    QTest::newRow("6 grow right") << QPoint(1097, 300) << QPoint(25, 0) << QRect(30, 60, 1125, 730);
    QTest::newRow("7 down-left") << QPoint(2, 727) << QPoint(-10, 15) << QRect(20, 60, 1110, 745);
    QTest::newRow("8 grow down") << QPoint(300, 727) << QPoint(0, 15) << QRect(30, 60, 1100, 745);
    QTest::newRow("9 grow down-right") << QPoint(1097, 727) << QPoint(5, 15) << QRect(30, 60, 1105, 745);
    // Below the minimum the edge away from the pointer stays put.
    QTest::newRow("4 below minimum keeps right edge") << QPoint(2, 300) << QPoint(500, 0)
                                                      << QRect(230, 60, 900, 730);
    QTest::newRow("2 below minimum keeps bottom edge") << QPoint(300, 2) << QPoint(0, 400)
                                                       << QRect(30, 190, 1100, 600);
    QTest::newRow("6 below minimum keeps left edge") << QPoint(1097, 300) << QPoint(-500, 0)
                                                     << QRect(30, 60, 900, 730);
    QTest::newRow("8 below minimum keeps top edge") << QPoint(300, 727) << QPoint(0, -400)
                                                    << QRect(30, 60, 1100, 600);
}

void TstFramelessWindow::resizeSteps()
{
    QFETCH(QPoint, grip);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QSignalSpy moved(w, &FramelessWindow::positionChanged);
    hover(grip);
    press(grip);
    dragTo(QPoint(30, 60) + grip + delta);
    QCOMPARE(w->geometry(), expected);
    // One report per step, even for bands 6, 8 and 9, where the top-left corner doesn't change.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(QPoint(moved.at(0).at(0).toInt(), moved.at(0).at(1).toInt()), expected.topLeft());
    // The release refreshes the press position: a later drag starts from here.
    release(grip);
    QCOMPARE(w->pressWindowPos, expected.topLeft());
}

void TstFramelessWindow::zeroDistanceDoesNothing()
{
    QSignalSpy moved(w, &FramelessWindow::positionChanged);
    hover(QPoint(2, 300));
    press(QPoint(2, 300));
    // The window is at (30, 60) and the press at (2, 300), so this is exactly the pressed point on
    // screen: a held move with no distance, which must not even report a position.
    dragTo(QPoint(32, 360));
    QCOMPARE(w->geometry(), QRect(30, 60, 1100, 730));
    QCOMPARE(moved.count(), 0);
}

// Unlike the zero-distance move, each held move in the client area is reported, with the unchanged
// position (30, 60).
void TstFramelessWindow::clientAreaMoveReportsPosition()
{
    QSignalSpy moved(w, &FramelessWindow::positionChanged);
    hover(QPoint(500, 400));
    press(QPoint(500, 400));
    dragTo(QPoint(600, 500));
    dragTo(QPoint(610, 520));
    QCOMPARE(w->geometry(), QRect(30, 60, 1100, 730));
    QCOMPARE(moved.count(), 2);
    QCOMPARE(moved.at(1).at(0).toInt(), 30);
    QCOMPARE(moved.at(1).at(1).toInt(), 60);
}

void TstFramelessWindow::movableSwitchesResizing()
{
    QSignalSpy movableSpy(w, &FramelessWindow::movableChanged);
    QSignalSpy resizableSpy(w, &FramelessWindow::resizableChanged);
    // Setting the value it already has emits nothing.
    w->setMovable(true);
    QCOMPARE(movableSpy.count(), 0);
    // Making the window immovable also makes it unresizable, so both signals fire once.
    w->setMovable(false);
    QVERIFY(!w->isResizable());
    QCOMPARE(movableSpy.count(), 1);
    QCOMPARE(resizableSpy.count(), 1);
    // The coupling acts when movable is set; resizing can still be turned on by itself while the
    // window is immovable.
    w->setResizable(true);
    QCOMPARE(resizableSpy.count(), 2);
    w->setMovable(true);
    QCOMPARE(movableSpy.count(), 2);
    // Resizable was already true, so only the movable signal is added.
    QCOMPARE(resizableSpy.count(), 2);
    // Through the property system, as QML writes it.
    QVERIFY(w->setProperty("movable", false));
    QCOMPARE(w->property("resizable").toBool(), false);
}

// An immovable window refuses all three gestures, since it loses resizing as well. Loading blocks
// the drag and the double click but leaves the bands working.
void TstFramelessWindow::blockedStates_data()
{
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("inloading");
    QTest::addColumn<bool>("dragMoves");
    QTest::addColumn<bool>("bandResizes");
    QTest::addColumn<bool>("doubleClickToggles");
    QTest::newRow("free") << true << false << true << true << true;
    QTest::newRow("dialog open") << false << false << false << false << false;
    QTest::newRow("loading") << true << true << false << true << false;
}

// Three gestures run one after the other on the same window, so the geometry is put back before
// the second and the third; otherwise the earlier drag or resize would shift the screen points.
void TstFramelessWindow::blockedStates()
{
    QFETCH(bool, movable);
    QFETCH(bool, inloading);
    QFETCH(bool, dragMoves);
    QFETCH(bool, bandResizes);
    QFETCH(bool, doubleClickToggles);
    w->setMovable(movable);
    w->setInloading(inloading);

    hover(QPoint(200, 20));
    press(QPoint(200, 20));
    dragTo(QPoint(30 + 200 + 50, 60 + 20 + 30));
    release(QPoint(200, 20));
    QCOMPARE(w->position() != QPoint(30, 60), dragMoves);

    w->setPosition(30, 60);
    hover(QPoint(1097, 300));
    press(QPoint(1097, 300));
    dragTo(QPoint(30 + 1097 + 40, 60 + 300));
    release(QPoint(1097, 300));
    // Only whether the width changed matters here; resizeSteps() checks the exact numbers.
    QCOMPARE(w->width() != 1100, bandResizes);

    w->setGeometry(30, 60, 1100, 730);
    w->show();
    hover(QPoint(200, 20));
    send(QEvent::MouseButtonDblClick, QPoint(200, 20), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(bool(w->windowStates() & Qt::WindowMaximized), doubleClickToggles);
    if (doubleClickToggles) {
        // Maximizing leaves the stored area at 10, so the pointer has to hover over the strip
        // again before the second double click can count as one there.
        QCOMPARE(w->area, 10);
        // A second double click in the strip restores the normal state.
        hover(QPoint(200, 20));
        send(QEvent::MouseButtonDblClick, QPoint(200, 20), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->windowStates(), Qt::WindowStates(Qt::WindowNoState));
    }
}

// The shortcut needs Ctrl alone. It is reported by ctrlAll in place of keyPressed, while
// Ctrl+Shift+A goes out as an ordinary key with its code, 65 for Key_A. The release has no such
// exception and is reported even with Ctrl held.
void TstFramelessWindow::keys()
{
    QSignalSpy all(w, &FramelessWindow::ctrlAll);
    QSignalSpy pressed(w, &FramelessWindow::keyPressed);
    QSignalSpy released(w, &FramelessWindow::keyReleased);
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &ctrlA);
    QCOMPARE(all.count(), 1);
    QCOMPARE(pressed.count(), 0);
    QKeyEvent ctrlShiftA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(w, &ctrlShiftA);
    QCOMPARE(all.count(), 1);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), 65);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &up);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 65);
}

// Ctrl+A in a focused text field or text area selects its text and checks no rows.
void TstFramelessWindow::ctrlAInText_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("text field") << QByteArray("TextInput");
    QTest::newRow("text area") << QByteArray("TextEdit");
}

void TstFramelessWindow::ctrlAInText()
{
    QFETCH(QByteArray, type);
    // The engine is declared first so that it is destroyed last, after the component and the item
    // made from it.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n" + type + " { width: 100; height: 20; text: \"名称\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *text = qobject_cast<QQuickItem *>(object.get());
    // If the QML fails to load, create() returns null and the cast keeps it null, so the
    // component's error text is shown here.
    QVERIFY2(text, qPrintable(component.errorString()));
    // This sets the visual parent only; the unique_ptr still owns the item.
    text->setParentItem(w->contentItem());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    text->forceActiveFocus();
    // Active focus depends on the window being given focus by the platform, which happens some
    // time after show(), hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(w->activeFocusItem(), text, 5000);
    QSignalSpy all(w, &FramelessWindow::ctrlAll);
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &ctrlA);
    QCOMPARE(all.count(), 0);
    // A zero signal count alone could also mean the key was lost; the selected text shows that the
    // item received it.
    QCOMPARE(text->property("selectedText").toString(), QStringLiteral("名称"));
    // Away from the text the combination checks every row again.
    text->setFocus(false);
    w->contentItem()->forceActiveFocus();
    QCoreApplication::sendEvent(w, &ctrlA);
    QCOMPARE(all.count(), 1);
    text->setParentItem(nullptr);
}

// Five events are sent and four logouted signals are expected; the release is the one that still
// gets through.
void TstFramelessWindow::swallowedBeforeLogin()
{
    launcher::sLoginInfo->userId.clear();
    QSignalSpy logouted(w, &FramelessWindow::logouted);
    QSignalSpy pressSpy(w, &FramelessWindow::mousePress);
    QSignalSpy moveSpy(w, &FramelessWindow::mouseMove);
    QSignalSpy releaseSpy(w, &FramelessWindow::mouseRelease);
    QSignalSpy top(w, &FramelessWindow::topPressed);

    hover(QPoint(200, 20));
    press(QPoint(200, 20));
    dragTo(QPoint(400, 200));
    send(QEvent::MouseButtonDblClick, QPoint(200, 20), Qt::LeftButton, Qt::LeftButton);
    release(QPoint(200, 20));

    QCOMPARE(logouted.count(), 4);
    QCOMPARE(pressSpy.count(), 0);
    QCOMPARE(moveSpy.count(), 0);
    QCOMPARE(top.count(), 0);
    QCOMPARE(w->position(), QPoint(30, 60));
    QCOMPARE(releaseSpy.count(), 1);
    // The release carries window coordinates; on screen the same point would be (230, 80).
    QCOMPARE(releaseSpy.at(0).at(0).toInt(), 200);
    QCOMPARE(releaseSpy.at(0).at(1).toInt(), 20);

    // After a login the same input goes through.
    launcher::sLoginInfo->userId = QStringLiteral("u1");
    // The login is looked up at each event and not remembered from construction, so the same
    // window accepts the press as soon as the id is set.
    press(QPoint(200, 20));
    QCOMPARE(pressSpy.count(), 1);
}

// Windows and cursors need a GUI application object, which this macro creates before running the
// tests. The moc output is included below it because the class is declared in a source file and
// not in a header.
QTEST_MAIN(TstFramelessWindow)
#include "tst_framelesswindow.moc"
