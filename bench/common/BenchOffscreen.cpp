// Linked into every benchmark program (bench/CMakeLists.txt): before main builds its QApplication,
// Qt is told to draw off screen, so that every benchmark runs without a display and measures the
// same work on a desktop, in a terminal and on a build machine. A platform the caller names in
// the environment is kept (QT_QPA_PLATFORM=xcb under a display, say).

#include <cstdlib>

namespace
{

struct TOffscreen {
    TOffscreen() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
} GOffscreen;

} // namespace
