#include "link/threadpriority.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace {

// The last core in the process's own set, chosen once so that every timing thread lands on the same
// one; -1 when the set cannot be read.
int timingCore() {
    static const int core = [] {
        const std::vector<int> cores = processCores();
        return cores.empty() ? -1 : cores.back();
    }();
    return core;
}

}  // namespace

std::vector<int> processCores() {
    std::vector<int> cores;
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
#endif
    return cores;
}

void keepOnCore([[maybe_unused]] int core) {
#ifdef Q_OS_LINUX
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Refused (a restricted container, say): the thread keeps running wherever it may.
    [[maybe_unused]] const int ignored = pthread_setaffinity_np(pthread_self(), sizeof one, &one);
#endif
}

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
    keepOnCore(timingCore());
}
