#include "core/threadpriority.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#endif

void raiseCurrentThreadPriority() {
#ifdef Q_OS_LINUX
    sched_param sp{};
    sp.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0) return;
    [[maybe_unused]] const int ignored = setpriority(PRIO_PROCESS, id_t(gettid()), -10);
#else
    QThread::currentThread()->setPriority(QThread::TimeCriticalPriority);
#endif
}
