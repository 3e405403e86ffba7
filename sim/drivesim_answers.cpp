/*
 * Turns one request frame into the drive's answer and holds the setters that shape it. A frame
 * passes the CRC check, broadcast and station filters and the busy check, then at most one fault
 * is chosen, the registers produce the answer, and some faults damage the finished bytes. The
 * serving thread and answerFrame both come through respond, so they share registers, fault counts
 * and counters. Settings and registers are accessed under the mutex.
 */
#include "link/modbus.h"
#include "sim/drivesim_impl.h"

#include <algorithm>

namespace sim {

// Returns nothing when the drive must stay silent: bad CRC, broadcast, another station or a
// NoAnswer fault. Split and Late leave the answer whole here; the caller acts on them through
// reply.fault.
std::optional<DriveSim::Impl::Reply> DriveSim::Impl::respond(const QByteArray &frame, qint64 arrivalEnd) {
    if (!crcOk(frame)) {
        ignored.fetch_add(1);
        badCrc.fetch_add(1);
        return std::nullopt;
    }
    const int station = quint8(frame[0]);
    // Strips the station byte and the two CRC bytes: an 8-byte frame leaves a 5-byte PDU.
    const QByteArray pdu = frame.mid(1, frame.size() - 3);
    Reply reply;
    QByteArray &answer = reply.answer;
    Fault &active = reply.fault;
    // Under mutex: the line's pace that the answer goes out at.
    const auto pacedOnLine = [&] {
        reply.paced = pacing;
        reply.byteNs = byteTimeNs(line);
        reply.turnaroundNs = turnaroundNs;
    };
    {
        std::lock_guard lock(mutex);
        if (station == 0) {  // broadcast: writes are carried out, nobody answers
            if (!pdu.isEmpty() && pdu.at(0) == 6) regs->handle(pdu, seconds(arrivalEnd));
            return std::nullopt;
        }
        if (std::find(stations.begin(), stations.end(), station) == stations.end()) {
            ignored.fetch_add(1);
            return std::nullopt;
        }
        const quint8 function = quint8(pdu.isEmpty() ? 0 : pdu.at(0));
        // Returns ahead of the request numbering below, so a busy answer uses up no fault of any
        // kind.
        if (arrivalEnd < busyUntilNs) {
            constexpr quint8 kSlaveBusy = 0x06;
            answer.append(char(station));
            answer.append(exceptionPdu(function, kSlaveBusy));
            appendFrameCrc(answer);
            pacedOnLine();
            served.fetch_add(1);
            return reply;
        }
        quint8 code = exceptionCode;
        const quint16 requestAddress =
            pdu.size() >= 3 ? quint16((quint8(pdu.at(1)) << 8) | quint8(pdu.at(2))) : quint16(0xFFFF);
        // Incremented before the lookup: after 5 requests, setFaultOnRequest(1) stores key 6 and
        // the next request matches it. A numbered fault leaves the counts of the other two
        // untouched.
        const auto numbered = numberedFaults.find(++stationRequests);
        if (numbered != numberedFaults.end()) {
            active = numbered->second.first;
            code = numbered->second.second;
            numberedFaults.erase(numbered);
        } else if (addressFaultCount != 0 && addressFault != Fault::None && pdu.size() >= 3 &&
                   requestAddress == faultAddress) {
            active = addressFault;
            code = addressExceptionCode;
            // A count of -1 is never decremented, so the fault stays until cleared.
            if (addressFaultCount > 0 && --addressFaultCount == 0) addressFault = Fault::None;
        } else if (faultCount != 0 && fault != Fault::None) {
            active = fault;
            if (faultCount > 0 && --faultCount == 0) fault = Fault::None;
        }
        if (active == Fault::NoAnswer) {
            served.fetch_add(1);
            return std::nullopt;
        }
        // The CRC is appended after this, so the frame is valid but names the wrong station; 255
        // wraps to 0.
        answer.append(char(active == Fault::WrongStation ? (station + 1) & 0xFF : station));
        // An injected exception bypasses the registers; the other faults that get here still
        // execute the request.
        answer.append(active == Fault::Exception ? exceptionPdu(quint8(pdu.isEmpty() ? 0 : pdu.at(0)), code)
                                                 : regs->handle(pdu, seconds(arrivalEnd)));
        // A write carried out (its echo, not an exception) keeps the drive busy storing it.
        const bool wrote =
            (function == 0x06 || function == 0x10) && answer.size() > 1 && quint8(answer.at(1)) == function;
        if (wrote && busyAfterWriteNs > 0) busyUntilNs = arrivalEnd + busyAfterWriteNs;
        appendFrameCrc(answer);
        pacedOnLine();
        // Replaces the fixed turnaround: 2 ms with 3 ms of jitter draws from -1 to 5 ms, and
        // negative draws become 0.
        if (jitterNs > 0) {
            std::uniform_int_distribution<qint64> spread(-jitterNs, jitterNs);
            reply.turnaroundNs = std::max<qint64>(0, turnaroundNs + spread(jitterRng));
        }
    }
    switch (active) {
        case Fault::BadCrc:
            answer[answer.size() - 2] = char(~answer[answer.size() - 2]);
            answer[answer.size() - 1] = char(~answer[answer.size() - 1]);
            break;
        case Fault::ExtraBytes:
            // The explicit length is needed because the first byte is a NUL, which would end a
            // plain C string.
            answer.append("\x00\xFF\x55", 3);
            break;
        case Fault::Garbage: {
            std::lock_guard lock(mutex);  // the network front answers from a thread of its own
            for (char &c : answer) c = char(rng() & 0xFF);
            // Random bytes can happen to carry a matching CRC; inverting one CRC byte rules that
            // out.
            if (crcOk(answer)) answer[answer.size() - 1] = char(~answer[answer.size() - 1]);
            break;
        }
        default:
            break;
    }
    served.fetch_add(1);  // before the first byte leaves, so a client never sees an uncounted answer
    return reply;
}

FrameAnswer DriveSim::answerFrame(const QByteArray &frame) {
    if (!d->regs) return {};
    const qint64 now = monoNs();
    const std::optional<Impl::Reply> reply = d->respond(frame, now);
    if (!reply) return {};
    FrameAnswer out{reply->answer, reply->fault, 0};
    // At 9600 8N1 a character takes about 1.04 ms, so an 8-byte request and 8-byte answer give
    // about 16.7 ms plus the turnaround.
    if (reply->paced)
        out.delayNs = (frame.size() + reply->answer.size()) * reply->byteNs + reply->turnaroundNs;
    return out;
}

void DriveSim::setStations(const std::vector<int> &stations) {
    std::lock_guard lock(d->mutex);
    d->stations = stations;
}

void DriveSim::setBusyAfterWrite(int ms) {
    std::lock_guard lock(d->mutex);
    d->busyAfterWriteNs = qint64(std::max(0, ms)) * 1'000'000;
    // Zero also ends a busy spell already running.
    if (d->busyAfterWriteNs == 0) d->busyUntilNs = 0;
}

void DriveSim::setFault(Fault fault, int count, quint8 exceptionCode) {
    std::lock_guard lock(d->mutex);
    // A zero count and Fault::None both switch the fault off.
    d->fault = count == 0 ? Fault::None : fault;
    d->faultCount = fault == Fault::None ? 0 : count;
    d->exceptionCode = exceptionCode;
}

void DriveSim::setFaultAt(quint16 address, Fault fault, int count, quint8 exceptionCode) {
    std::lock_guard lock(d->mutex);
    d->faultAddress = address;
    d->addressFault = count == 0 ? Fault::None : fault;
    d->addressFaultCount = fault == Fault::None ? 0 : count;
    d->addressExceptionCode = exceptionCode;
}

void DriveSim::setFaultOnRequest(int n, Fault fault, quint8 exceptionCode) {
    std::lock_guard lock(d->mutex);
    if (n < 1) return;
    // Keys are absolute request numbers, so later requests do not shift a fault already set; None
    // removes just that one.
    if (fault == Fault::None)
        d->numberedFaults.erase(d->stationRequests + quint64(n));
    else
        d->numberedFaults[d->stationRequests + quint64(n)] = {fault, exceptionCode};
}

quint16 DriveSim::reg(quint16 address) const {
    std::lock_guard lock(d->mutex);
    if (!d->regs) return 0;
    return d->regs->peek(address, d->seconds(monoNs())).value_or(0);
}

void DriveSim::setReg(quint16 address, quint16 value) {
    std::lock_guard lock(d->mutex);
    if (d->regs) d->regs->poke(address, value);
}

}  // namespace sim
