#include "detachedstart.h"

#include <QByteArrayList>
#include <QDebug>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace launcher {

namespace {

// The pointers of a null-terminated array of C strings into bytes, which the
// caller keeps alive until the spawn has returned.
std::vector<char *> pointersInto(QByteArrayList &bytes)
{
    std::vector<char *> pointers;
    pointers.reserve(size_t(bytes.size()) + 1);
    for (QByteArray &item : bytes)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The entries of environment as bytes. A variable the client has with the
// same value keeps the client's bytes, which need not be text of the
// locale's encoding (a path); only variables added or changed are encoded.
QByteArrayList environmentFor(const QProcessEnvironment &environment)
{
    QByteArrayList entries;
    QSet<QString> kept;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray raw(*entry);
        const int equals = raw.indexOf('=');
        if (equals <= 0)
            continue;
        const QString name = QFile::decodeName(raw.left(equals));
        if (kept.contains(name) || !environment.contains(name)
            || environment.value(name) != QFile::decodeName(raw.mid(equals + 1)))
            continue;
        entries << raw;
        kept.insert(name);
    }
    const QStringList names = environment.keys();
    for (const QString &name : names) {
        if (!kept.contains(name))
            entries << QFile::encodeName(name) + '=' + QFile::encodeName(environment.value(name));
    }
    return entries;
}

// Waits for the process on a thread of its own, which ends with it. A
// process that outlives the client is adopted by whoever reaps orphans.
void reapWhenEnded(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &error) {
        qWarning() << "started process" << pid << "is not reaped while the client runs:" << error.what();
    }
}

} // namespace

bool startDetachedProcess(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment, qint64 *pid)
{
    const QByteArray path = QFile::encodeName(program);
    QByteArrayList argumentBytes{path};
    for (const QString &argument : arguments)
        argumentBytes << QFile::encodeName(argument);
    std::vector<char *> argv = pointersInto(argumentBytes);
    QByteArrayList environmentBytes = environmentFor(environment);
    std::vector<char *> envp = pointersInto(environmentBytes);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that the terminal's signals to the client's group
    // do not reach it; SIGPIPE as a fresh program has it (the client ignores
    // it, and an ignored signal stays ignored across an exec); no signal of
    // the starting thread's mask blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int error = posix_spawn(&child, path.constData(), nullptr, &attributes, argv.data(),
                                  environment.isEmpty() ? environ : envp.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        qWarning().noquote() << "cannot start" << program << ":" << qt_error_string(error);
        return false;
    }
    reapWhenEnded(child);
    if (pid)
        *pid = child;
    return true;
}

} // namespace launcher
