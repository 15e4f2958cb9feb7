#pragma once

class QQmlContext;
class QQuickWindow;
class ResModel;

namespace launcher {

// The start-up half of the resource load, run once the window exists and
// before the event loop: the window's position is stored as the initial one,
// the model object becomes the document's context property "ResModel", the
// paused picture is watched (PausedFrame), then the privileges, the edit
// right (production library only), the version words, the resource detail
// and its intelligent metadata are loaded.
//
// The caller connects the forwarded-parameter signal to the model before:
// every request here waits in an event loop of its own, inside which a
// second start loads its resource and supersedes this load.
void runStartUpLoad(ResModel &model, QQuickWindow &window, QQmlContext &context);

} // namespace launcher
