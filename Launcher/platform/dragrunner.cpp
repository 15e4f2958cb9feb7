/*
 * Runs a drag through whichever runner current() picks: the installed test one, else a
 * QDrag-backed one that lives until the program ends.
 */
#include "dragrunner.h"

#include <QDrag>
#include <QMimeData>

namespace {

class DesktopDrag : public DragRunner
{
public:
    Qt::DropAction run(QObject *parent, QMimeData *mime, const QPixmap &pixmap, const QPoint &hotSpot,
                       Qt::DropActions supported, Qt::DropAction defaultAction) override
    {
        auto *drag = new QDrag(parent);
        drag->setMimeData(mime);
        drag->setPixmap(pixmap);
        drag->setHotSpot(hotSpot);
        const Qt::DropAction result = drag->exec(supported, defaultAction);
        // Freed from the event loop rather than here, as Qt may still refer to the drag just after
        // exec() returns.
        drag->deleteLater();
        return result;
    }
};

DragRunner *gTestRunner = nullptr;

} // namespace

DragRunner *DragRunner::current()
{
    static DesktopDrag desktop;
    return gTestRunner ? gTestRunner : &desktop;
}

void DragRunner::setForTests(DragRunner *runner)
{
    gTestRunner = runner;
}
