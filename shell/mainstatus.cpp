/*
 * Folds settings, simulation and link events into stored state. The text getters put their words
 * together from it on each call, so a language change needs only the signal.
 */
#include "shell/mainstatus.h"

#include "link/linktexts.h"
#include "link/linktransport.h"
#include "shell/shelltexts.h"

void MainStatus::setSettings(const TStSwPr &s) {
    const QString text = linkStatusText(s);
    // Storing the same settings again emits nothing.
    if (text == portText_) return;
    portText_ = text;
    emit changed();
}

void MainStatus::setSimulated(bool simulated) {
    if (simulated == simulated_) return;
    simulated_ = simulated;
    emit changed();
}

void MainStatus::openChanged(bool open) {
    if (open) {
        link_ = Link::Open;
        lostReason_.clear();
    } else if (link_ != Link::Lost) {
        link_ = Link::Closed;
    }
    // Emitted even when Lost was kept, so a listener can get it with no text changed.
    emit changed();
}

void MainStatus::portLost(const QString &message) {
    link_ = Link::Lost;
    lostReason_ = message;
    emit changed();
}

void MainStatus::setDriveLink(const QString &text) {
    if (text == driveLink_) return;
    driveLink_ = text;
    // Closed rather than Open, because the shared port itself has not been reopened. An empty
    // text, meaning that link went away, leaves Lost and its reason standing.
    if (!driveLink_.isEmpty() && link_ == Link::Lost) {
        link_ = Link::Closed;
        lostReason_.clear();
    }
    emit changed();
}

QString MainStatus::driveLinkText() const {
    return driveLink_.isEmpty() ? QString() : text(ShellTx::ParaMagLink).arg(driveLink_);
}

QString MainStatus::driveText() const {
    return simulated_ ? text(ShellTx::SimulatedDrive) : QString();
}

QString MainStatus::linkText() const {
    if (!driveLink_.isEmpty()) return {};
    switch (link_) {
        case Link::Open:
            return text(LinkTx::PortOpen);
        case Link::Lost:
            return text(LinkTx::PortLost);
        case Link::Closed:
            break;
    }
    return text(LinkTx::PortClosed);
}
