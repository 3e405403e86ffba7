#pragma once
// RTU frames for the link's tests: a frame with its CRC appended, and a request's bytes.
#include <QByteArray>

#include "link/modbus.h"

namespace rtutest {

// `body` with its CRC appended.
inline QByteArray frame(TAByte body) {
    appendCrc(body);
    return QByteArray(reinterpret_cast<const char *>(body.data()), qsizetype(body.size()));
}
inline QByteArray bytesOf(const TAByte &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace rtutest
