#pragma once

namespace launcher {

// Picks the HTTP library that GStreamer's HTTP source uses for streamed
// media. Call it before the first stream opens (it is decided once per
// process). True when the preferred library is in place; false, with a
// warning logged, when media will stream over the other one.
bool preferStableMediaHttp();

} // namespace launcher
