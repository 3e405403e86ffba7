#include "core/threadpriority.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace {

#ifdef Q_OS_LINUX
// The last core in the process's own set, chosen once so that every timing thread lands on the same
// one; -1 when the set cannot be read.
int timingCore() {
    static const int core = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &set)) return c;
        return -1;
    }();
    return core;
}
#endif

// The calling thread keeps to the timing core, where the system allows it.
void keepOnTimingCore() {
#ifdef Q_OS_LINUX
    if (const int core = timingCore(); core >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        // Refused (a restricted container, say): the thread keeps running wherever it may.
        [[maybe_unused]] const int ignored = pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
#endif
}

}  // namespace

void raiseThreadPriority() {
#ifdef Q_OS_LINUX
    sched_param sp{};
    sp.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) != 0) {
        [[maybe_unused]] const int ignored = setpriority(PRIO_PROCESS, id_t(gettid()), -10);
    }
#else
    QThread::currentThread()->setPriority(QThread::TimeCriticalPriority);
#endif
}

void setUpTimingThread() {
    raiseThreadPriority();
    keepOnTimingCore();
}
