#include "startupload.h"

#include "pausedframe.h"
#include "playersettings.h"
#include "resmodel.h"

#include <QQmlContext>
#include <QQuickWindow>

namespace launcher {

void runStartUpLoad(ResModel &model, QQuickWindow &window, QQmlContext &context)
{
    // The window takes the model object before any request waits. A second
    // start is handled inside one of the waits below, and the window must by
    // then convert its in and out points and judge its edit right, which it
    // does through the model object.
    model.setWindowInitPosition(window.x(), window.y());
    context.setContextProperty(QStringLiteral("ResModel"), &model);
    // Before the stream starts: the first pause after an opening is the one
    // most likely to meet a busy window.
    PausedFrame::watch(window);

    const quint64 load = model.beginLoad();
    model.getUserPrivilegeList();
    if (model.isLoadCurrent(load) && launcher::isProductLib != 0)
        model.userCanOpearte();
    if (!model.windowClosed())
        model.loadLimitedWord();
    if (model.isLoadCurrent(load))
        model.loadResourceDetail();
    if (model.isLoadCurrent(load))
        model.loadIntelCatalogdata(false);
}

} // namespace launcher
