#pragma once

#include <QPoint>
#include <QQuickWindow>
#include <QRect>
#include <QSize>

// The client's main window: a Quick window without system decoration. It
// drags itself from its title strip, resizes from its eight border bands,
// toggles maximised on a double click in the strip, and turns raw mouse and
// key input into signals for the QML shell. While nobody is logged in it
// swallows presses, moves and double clicks.
//
// Area codes follow a telephone keypad: 1 to 9 are the corners and edges
// around 5, the title strip; 10 is the rest of the window.
class FramelessWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool movable READ isMovable WRITE setMovable NOTIFY movableChanged)
    Q_PROPERTY(bool inloading READ isInloading WRITE setInloading)
    Q_PROPERTY(bool resizable READ isResizable WRITE setResizable NOTIFY resizableChanged)

public:
    explicit FramelessWindow(QWindow *parent = nullptr);
    ~FramelessWindow() override;

    bool isMovable() const { return movable; }
    void setMovable(bool value);
    bool isInloading() const { return inloading; }
    void setInloading(bool value);
    bool isResizable() const { return resizable; }
    void setResizable(bool value);

    Q_INVOKABLE void topWindow(bool on);

signals:
    void focused();
    void topPressed();
    void mousePress(int x, int y);
    void mouseMove(int x, int y);
    void mouseRelease(int x, int y);
    void positionChanged(int x, int y);
    void logouted();
    void movableChanged();
    void resizableChanged();
    void ctrlAll();
    void keyPressed(int key);
    void keyReleased(int key);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    friend class TstFramelessWindow;

    int getArea(const QPoint &pos) const;
    void setCursorIcon();
    void setWindowGeometry(const QPoint &globalPos);
    static bool userLoggedIn();

    int screenWidth = 0;
    int screenHeight = 0;
    bool inloading = false;
    bool movable = true;
    bool resizable = true;
    int area = 5;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
    QSize pressWindowSize;
    QRect titleRect;
};
