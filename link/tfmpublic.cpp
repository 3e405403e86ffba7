/*
 * Ties the shared link to its own state and opens it with the current StSwPr.
 */
#include "link/tfmpublic.h"

TfmPublic::TfmPublic(Globals &g, QObject *parent)
    : QObject(parent), g_(g), link_(state_, kAnswerTimeout, QStringLiteral("link")) {}

TfmPublic::~TfmPublic() = default;

PortError TfmPublic::OpenComPort() {
    return link_.open(g_.StSwPr);
}

void TfmPublic::CloseComPort() {
    link_.close();
}
