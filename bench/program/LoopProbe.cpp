// Preloaded into the program (LD_PRELOAD) by turbo_search_gaps.py: a 1 ms timer on the
// user-interface thread; every interval between its ticks longer than 4 ms goes to $LOOPPROBE_LOG
// as its start (CLOCK_MONOTONIC, ms), its length and the processor time the thread had in it. A long
// interval is a gap of the event loop; one with little processor time is one in which the thread
// waited (for a lock, or for a processor on a busy machine) rather than worked. A line of length 0
// is written whenever no line was for half a second: the loop goes.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
static double NowMs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static void Start()
{
    const char* path = std::getenv("LOOPPROBE_LOG");
    if (!path)
        return;
    static FILE* log = std::fopen(path, "w");
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1);
    static double last = NowMs();
    static double lastCpu = NowMs(CLOCK_THREAD_CPUTIME_ID);
    QObject::connect(timer, &QTimer::timeout, [] {
        const double now = NowMs();
        const double cpu = NowMs(CLOCK_THREAD_CPUTIME_ID);
        // A line of no length every half second or so tells that the loop goes.
        static double written = now;
        if (now - last > 4 || now - written > 500) {
            const bool gap = now - last > 4;
            std::fprintf(log, "%.3f %.3f %.3f\n", gap ? last : now, gap ? now - last : 0.0,
                         gap ? cpu - lastCpu : 0.0);
            std::fflush(log);
            written = now;
        }
        last = now;
        lastCpu = cpu;
    });
    timer->start();
}
Q_COREAPP_STARTUP_FUNCTION(Start)
