#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace launcher {

// Starts program (a path: PATH is not searched) with arguments, not waited
// for, in a session of its own, as QProcess::startDetached does, but safe
// while other threads run: Qt 5's startDetached allocates in the forked
// child, and an allocator lock another thread held at the fork then never
// comes free there, so the child hangs before its exec (and the caller with
// it, reading the child's pipe). Here everything is made before the spawn,
// and the spawn allocates nothing.
//
// environment, when not empty, is the whole environment of the new process
// (the client's own variables in it keep their bytes); otherwise it gets the
// client's. pid, when given, receives the new
// process's id. False, with the cause logged, when the program could not be
// started (also when it could not be executed). The client reaps the process
// when it ends, so none is left behind as a zombie while the client runs.
bool startDetachedProcess(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment(),
                          qint64 *pid = nullptr);

} // namespace launcher
