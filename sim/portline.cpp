/*
 * Translates the program's serial settings into the LineOptions of a simulated drive.
 */
#include "sim/portline.h"

#include "link/portsettings.h"

namespace sim {

LineOptions lineOptionsOf(const TStSwPr &s) {
    LineOptions line;
    line.baud = baudRateOf(s.ENBAUDRATE);
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    // Any parity other than odd or even counts as none.
    line.parity = parity == QSerialPort::OddParity ? 'O' : parity == QSerialPort::EvenParity ? 'E' : 'N';
    line.dataBits = int(dataBitsOf(s.ENDATABITS));
    line.stopBits = stopBitsOf(s.ENSTOPBITS) == QSerialPort::TwoStop ? 2 : 1;
    return line;
}

}  // namespace sim
