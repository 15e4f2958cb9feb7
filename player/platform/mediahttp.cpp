#include "mediahttp.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <QDebug>
#include <dlfcn.h>
#endif

namespace launcher {

#if defined(Q_OS_LINUX)

// GStreamer's HTTP source (souphttpsrc) takes libsoup 2 when that is already
// in the process, and otherwise loads libsoup 3. With GStreamer 1.22.0 over
// libsoup 3.2 (Debian 12) its session thread can crash while a stream is torn
// down with a read in flight: a new source or a close while the media loads
// takes the player down. Over libsoup 2 the same source does not crash, so
// it is loaded first and kept for the life of the process.
bool preferStableMediaHttp()
{
    static const bool loaded = [] {
        // The two libsoups refuse to share a process: once libsoup 3 is in,
        // loading libsoup 2 would abort it.
        if (void *soup3 = dlopen("libsoup-3.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(soup3);
            qWarning() << "media streams: libsoup 3 is already loaded, so streamed media uses it";
            return false;
        }
        if (!dlopen("libsoup-2.4.so.1", RTLD_NOW | RTLD_GLOBAL)) {
            qWarning() << "media streams: libsoup 2 cannot be loaded (" << dlerror()
                       << "), so streamed media uses libsoup 3";
            return false;
        }
        return true;
    }();
    return loaded;
}

#else

// Elsewhere the media back end has an HTTP stack of its own.
bool preferStableMediaHttp()
{
    return true;
}

#endif

} // namespace launcher
