/*
 * Turns mouse and key events into window moves, resizes and signals. A move without the left
 * button classifies the pointer into an area code; a press then records the pointer, the window
 * position and the window size; moves with the button held read both to drag or resize. The code
 * thus stays fixed during a drag, and each new geometry is worked out from the press, not from the
 * previous move. Releases and keys, unlike presses, moves and double clicks, do not depend on
 * userLoggedIn().
 */
#include "framelesswindow.h"

#include "launcherglobal.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>

namespace {

// Depth of the border bands and the strip's bounds, in window pixels.
constexpr int kBand = 8;
constexpr int kTitleTop = 8;
constexpr int kTitleBottom = 42;
// How much of the window must stay reachable on the right and at the bottom.
constexpr int kKeepVisible = 100;

// Set once the class has given the window a resize cursor of its own.
bool cursorOverridden = false;

Qt::CursorShape cursorForArea(int area)
{
    switch (area) {
    case 1:
    case 9:
        return Qt::SizeFDiagCursor;
    case 3:
    case 7:
        return Qt::SizeBDiagCursor;
    case 2:
    case 8:
        return Qt::SizeVerCursor;
    case 4:
    case 6:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

FramelessWindow::FramelessWindow(QWindow *parent)
    : QQuickWindow(parent)
{
    pressWindowSize = QSize();
    // A QRect built from two points includes both corners, hence the extra 1: at width 800 the
    // right edge is 791, and the right band in getArea() starts at 792.
    titleRect = QRect(QPoint(kBand, kTitleTop), QPoint((width() - 1) - kBand, kTitleBottom));
    setFlags(flags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
             | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        screenWidth = screen->geometry().width();
        screenHeight = screen->geometry().height();
    }
    // The strip always ends 9 pixels before the right border.
    connect(this, &QWindow::widthChanged, this, [this](int w) { titleRect.setRight(w - 9); });
}

FramelessWindow::~FramelessWindow() = default;

// Resizable follows movable in both directions, so switching dragging back on also switches
// resizing on. For a window that drags but keeps its size, call setResizable(false) afterwards. A
// call that does not change movable leaves resizable alone.
void FramelessWindow::setMovable(bool value)
{
    if (movable == value)
        return;
    movable = value;
    emit movableChanged();
    // A dialog that stops dragging stops resizing too.
    if (resizable != value) {
        resizable = value;
        emit resizableChanged();
    }
}

// While set, title drags and double clicks are ignored, but resizing from the borders still works.
// The property has no NOTIFY signal, so QML bindings on it are not re-evaluated.
void FramelessWindow::setInloading(bool value)
{
    qDebug() << "setInloading:" << (value ? "true" : "false");
    inloading = value;
}

void FramelessWindow::setResizable(bool value)
{
    if (resizable == value)
        return;
    resizable = value;
    emit resizableChanged();
}

void FramelessWindow::topWindow(bool on)
{
    setFlag(Qt::WindowStaysOnTopHint, on);
}

bool FramelessWindow::userLoggedIn()
{
    // Before the first login and after a logout the record exists with an
    // empty user id; once it has been deleted at exit nothing is blocked.
    return !launcher::sLoginInfo || !launcher::sLoginInfo->userId.isEmpty();
}

// The bands are tested before the strip, so row 8, which both contain, is top band. In an 800 x
// 600 window (4,4) gives 1, (400,8) gives 2, (400,20) gives 5, (796,300) gives 6 and (400,300)
// gives 10.
int FramelessWindow::getArea(const QPoint &pos) const
{
    const int x = pos.x();
    const int y = pos.y();
    const int w = width();
    const int h = height();
    if (x >= 0 && x <= kBand && y >= 0 && y <= kBand)
        return 1;
    if (x >= kBand + 1 && y >= 0 && y <= kBand && x < w - kBand)
        return 2;
    if (y >= 0 && y <= kBand && x >= w - kBand && x <= w)
        return 3;
    if (x >= 0 && x <= kBand && y >= kBand + 1 && y < h - kBand)
        return 4;
    if (x >= w - kBand && x <= w && y > kBand && y < h - kBand)
        return 6;
    if (y >= h - kBand && y <= h && x >= 0 && x <= kBand)
        return 7;
    if (y >= h - kBand && y <= h && x >= kBand + 1 && x < w - kBand)
        return 8;
    if (y >= h - kBand && y <= h && x >= w - kBand && x <= w)
        return 9;
    return titleRect.contains(pos) ? 5 : 10;
}

// Area 10 unsets the cursor once, on leaving areas 1 to 9, and then leaves it alone, so a cursor
// set elsewhere is not cleared on every move.
void FramelessWindow::setCursorIcon()
{
    if (area >= 1 && area <= 9) {
        setCursor(cursorForArea(area));
        cursorOverridden = true;
    } else if (cursorOverridden) {
        cursorOverridden = false;
        unsetCursor();
    }
}

void FramelessWindow::setWindowGeometry(const QPoint &globalPos)
{
    // Positive when the pointer went left or up. From area 1, a press at (100,100) dragged to
    // (90,95) gives 10 and 5: the window grows by that much and its origin moves back equally, so
    // the bottom right corner stays put.
    const int shiftX = pressGlobalPos.x() - globalPos.x();
    const int shiftY = pressGlobalPos.y() - globalPos.y();
    if (shiftX == 0 && shiftY == 0)
        return;

    const int x0 = pressWindowPos.x();
    const int y0 = pressWindowPos.y();
    const int w0 = pressWindowSize.width();
    const int h0 = pressWindowSize.height();
    int w = w0;
    int h = h0;
    int x = this->x();
    int y = this->y();
    switch (area) {
    case 1:
        w = w0 + shiftX; h = h0 + shiftY; x = x0 - shiftX; y = y0 - shiftY;
        break;
    case 2:
        h = h0 + shiftY; x = x0; y = y0 - shiftY;
        break;
    case 3:
        w = w0 - shiftX; h = h0 + shiftY; x = x0; y = y0 - shiftY;
        break;
    case 4:
        w = w0 + shiftX; x = x0 - shiftX; y = y0;
        break;
    case 6:
        w = w0 - shiftX;
        break;
    case 7:
        w = w0 + shiftX; h = h0 - shiftY; x = x0 - shiftX; y = y0;
        break;
    case 8:
        h = h0 - shiftY;
        break;
    case 9:
        w = w0 - shiftX; h = h0 - shiftY;
        break;
    // A drag that began in area 10 ends here: the geometry is untouched, but listeners still get
    // the position.
    default:
        emit positionChanged(this->x(), this->y());
        return;
    }

    // Below the minimum the edge opposite the dragged one stays where it was.
    if (w <= minimumWidth()) {
        w = minimumWidth();
        // An unchanged x means the right edge is being dragged. Otherwise the right edge is
        // pinned: with x0 100, w0 800 and a minimum of 600, dragging the left edge 300 to the
        // right gives x = 300, and the right edge stays at 900.
        x = x == x0 ? x0 : x0 + w0 - w;
    }
    if (h <= minimumHeight()) {
        h = minimumHeight();
        y = y == y0 ? y0 : y0 + h0 - h;
    }
    setGeometry(x, y, w, h);
    requestUpdate();
    emit positionChanged(this->x(), this->y());
}

void FramelessWindow::focusInEvent(QFocusEvent *event)
{
    QQuickWindow::focusInEvent(event);
    qDebug() << "FramelessWindow gained focus";
    emit focused();
}

void FramelessWindow::focusOutEvent(QFocusEvent *event)
{
    QQuickWindow::focusOutEvent(event);
    qDebug() << "FramelessWindow focus out";
}

void FramelessWindow::keyPressEvent(QKeyEvent *event)
{
    // In a text field Ctrl+A selects its text: taken as "check every row" it
    // would check the library's rows behind the dialog being typed in.
    const QQuickItem *focus = activeFocusItem();
    // Matched by class name because Qt keeps these classes in private headers; inherits() also
    // accepts types derived from them.
    const bool inText = focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_A && !inText) {
        emit ctrlAll();
        return;
    }
    emit keyPressed(event->key());
    QQuickWindow::keyPressEvent(event);
}

void FramelessWindow::keyReleaseEvent(QKeyEvent *event)
{
    emit keyReleased(event->key());
    QQuickWindow::keyReleaseEvent(event);
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    if (!userLoggedIn()) {
        emit logouted();
        qDebug() << "---FramelessWindow is in logout mousePressEvent return---";
        return;
    }
    if (area == 5)
        emit topPressed();
    const QPoint local = event->localPos().toPoint();
    emit mousePress(local.x(), local.y());
    // Screen coordinates, because local ones shift as the window moves under the pointer.
    pressGlobalPos = event->screenPos().toPoint();
    pressWindowPos = position();
    pressWindowSize = size();
    event->setAccepted(false);
    QQuickWindow::mousePressEvent(event);
}

// Not gated by login, so an item pressed before a logout still gets its release.
void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    pressWindowPos = position();
    const QPoint local = event->localPos().toPoint();
    emit mouseRelease(local.x(), local.y());
    QQuickWindow::mouseReleaseEvent(event);
}

void FramelessWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (inloading || !movable)
        return;
    if (!userLoggedIn()) {
        emit logouted();
        qDebug() << "---FramelessWindow is in logout mouseDoubleClickEvent return---";
        return;
    }
    if (area == 5) {
        const Qt::WindowStates state = windowStates();
        if (state & Qt::WindowMaximized) {
            showNormal();
            // The button may still be down after the second click. Leaving 5 keeps further moves
            // from dragging the window until a hover classifies the pointer again.
            area = 10;
        } else if (state == Qt::WindowNoState) {
            showMaximized();
            area = 10;
        }
    }
    QQuickWindow::mouseDoubleClickEvent(event);
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!userLoggedIn()) {
        emit logouted();
        qDebug() << "---FramelessWindow is in logout mouseMoveEvent return---";
        return;
    }
    const QPoint local = event->localPos().toPoint();
    emit mouseMove(local.x(), local.y());

    if (!(event->buttons() & Qt::LeftButton)) {
        // The area follows the pointer only while hovering, never mid-drag.
        area = getArea(local);
        if (resizable)
            setCursorIcon();
    } else if (!inloading && movable && area == 5) {
        const QPoint global = event->screenPos().toPoint();
        // Keeps the grabbed point under the pointer: window at (300,100), press at (500,120),
        // pointer now at (560,150) gives (360,130).
        int targetX = global.x() + (pressWindowPos.x() - pressGlobalPos.x());
        int targetY = global.y() + (pressWindowPos.y() - pressGlobalPos.y());
        // Half the window stays reachable on the left, 100 pixels on the
        // right and at the bottom; the top never leaves the screen.
        const int leftLimit = -(width() / 2);
        if (targetX < leftLimit)
            targetX = leftLimit;
        if (targetX > screenWidth - kKeepVisible)
            targetX = screenWidth - kKeepVisible;
        if (targetY < 0)
            targetY = 0;
        if (targetY > screenHeight - kKeepVisible)
            targetY = screenHeight - kKeepVisible;
        setPosition(targetX, targetY);
        emit positionChanged(x(), y());
    } else if (resizable && area != 5) {
        setWindowGeometry(event->screenPos().toPoint());
    }
    QQuickWindow::mouseMoveEvent(event);
}
