/*
 * Counts watchers and polls only while there are some; last_ is the list each poll is compared
 * with.
 */
#include "shell/portsource.h"

#include "shell/portlist.h"

void PortSource::watch() {
    if (watchers_++ == 0) startWatching();
}

void PortSource::unwatch() {
    // A surplus unwatch() is ignored, so the count cannot go negative.
    if (watchers_ == 0) return;
    if (--watchers_ == 0) stopWatching();
}

SystemPortSource::SystemPortSource(std::function<QStringList()> enumerate, int pollMs, QObject *parent)
    : PortSource(parent),
      enumerate_(enumerate ? std::move(enumerate) : std::function<QStringList()>(serialPortNames)) {
    timer_.setInterval(pollMs);
    connect(&timer_, &QTimer::timeout, this, &SystemPortSource::poll);
}

QStringList SystemPortSource::ports() {
    last_ = enumerate_();
    return last_;
}

void SystemPortSource::startWatching() {
    // Taken before the timer starts, so ports already present are not reported as a change.
    last_ = enumerate_();
    timer_.start();
}

void SystemPortSource::stopWatching() {
    timer_.stop();
}

void SystemPortSource::poll() {
    const QStringList now = enumerate_();
    if (now == last_) return;
    // Stored before the signal, so slots run with the new list in place.
    last_ = now;
    emit portsChanged(now);
}

PortSource &systemPortSource() {
    static SystemPortSource source;
    return source;
}
