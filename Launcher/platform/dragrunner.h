#pragma once

#include <QPixmap>
#include <QPoint>
#include <Qt>

class QMimeData;
class QObject;

// Runs one drag-and-drop of the desktop. The drag takes ownership of mime
// and returns when the drop is done or cancelled.
class DragRunner
{
public:
    virtual ~DragRunner() = default;
    virtual Qt::DropAction run(QObject *parent, QMimeData *mime, const QPixmap &pixmap, const QPoint &hotSpot,
                               Qt::DropActions supported, Qt::DropAction defaultAction) = 0;

    // The runner in use: QDrag::exec, unless a test installed its own.
    static DragRunner *current();
    // Test seam: runner replaces QDrag::exec until it is called with null.
    // Not owned.
    static void setForTests(DragRunner *runner);
};
