// The framings of the transports over their streams: RTU frames as they are (the serial line, and a
// serial device server's raw TCP or UDP mode), and Modbus TCP's MBAP header in place of the CRC.
#include <utility>

#include "link/linkstream.h"
#include "link/linktransport.h"
#include "link/modbus.h"

namespace {

// What the two framings share: the stream, its signals handed on, and whether an exchange is open.
class FramedTransport : public LinkTransport {
  public:
    explicit FramedTransport(std::unique_ptr<LinkStream> stream) : stream_(std::move(stream)) {
        stream_->readable = [this] {
            if (readable) readable();
        };
        stream_->lost = [this](const QString &why) {
            awaiting_ = false;
            if (lost) lost(why);
        };
    }
    PortError open() override { return stream_->open(); }
    void close() override {
        awaiting_ = false;
        stream_->close();
    }
    bool isOpen() const override { return stream_->isOpen(); }
    QString prepare() override { return stream_->prepare(); }
    bool bytesWaiting() const override { return stream_->bytesWaiting(); }
    quint64 takeDropped() override { return std::exchange(dropped_, 0); }

  protected:
    void writeRequest(const QByteArray &wire) {
        awaiting_ = true;
        stream_->write(wire);
    }
    void endExchange() {
        awaiting_ = false;
        stream_->ended();
    }

    std::unique_ptr<LinkStream> stream_;
    bool awaiting_ = false;  // a request is out and its exchange has not ended
    quint64 dropped_ = 0;    // bytes that came for no exchange, since takeDropped()
};

// An RTU frame carries no transaction id: an answer is told from a late one only by when it comes.
// So what comes between exchanges is dropped, and after a time-out a stream that can starts afresh,
// out of reach of the late answer. On a datagram stream the first datagram of an exchange is its
// answer, whole; another one in the same exchange is a repeat or a stray, never a part of it.
class RtuFraming : public FramedTransport {
  public:
    using FramedTransport::FramedTransport;
    void send(const std::array<UBYTE, 8> &frame) override {
        answered_ = false;
        writeRequest(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
    }
    QByteArray take(AnswerFault *fault) override {
        *fault = AnswerFault::None;
        if (!stream_->datagrams()) {
            const QByteArray data = stream_->read();
            if (awaiting_) return data;
            dropped_ += quint64(data.size());
            return {};
        }
        QByteArray out;
        for (QByteArray datagram = stream_->read(); !datagram.isEmpty(); datagram = stream_->read()) {
            if (!awaiting_ || answered_) {
                dropped_ += quint64(datagram.size());
                continue;
            }
            answered_ = true;
            out = datagram;
        }
        return out;
    }
    void ended(bool timedOut) override {
        endExchange();
        if (timedOut) stream_->renew();
    }

  private:
    bool answered_ = false;  // datagrams: this exchange's answer has come
};

// Modbus TCP: the MBAP header (transaction id, protocol 0, length, unit id) and the PDU, no CRC.
// Answers are reassembled by the header's length however the stream cuts them, and told apart by
// their transaction id.
class MbapFraming : public FramedTransport {
  public:
    MbapFraming(std::unique_ptr<LinkStream> stream, UBYTE unitForAnyStation)
        : FramedTransport(std::move(stream)), unitForAnyStation_(unitForAnyStation) {}
    QString prepare() override {
        rx_.clear();
        return FramedTransport::prepare();
    }
    void send(const std::array<UBYTE, 8> &frame) override {
        taken_ = false;
        // Some gateways refuse transaction id 0, so the count goes on from 1 after 65535.
        if (++transaction_ == 0) transaction_ = 1;
        const UBYTE unit = addressed(frame)[0];
        const char adu[] = {char(transaction_ >> 8),
                            char(transaction_ & 0xFF),
                            0,
                            0,
                            0,
                            6,
                            char(unit),
                            char(frame[1]),
                            char(frame[2]),
                            char(frame[3]),
                            char(frame[4]),
                            char(frame[5])};
        writeRequest(QByteArray(adu, qsizetype(sizeof adu)));
    }
    std::array<UBYTE, 8> addressed(const std::array<UBYTE, 8> &request) const override {
        // Units 0 and 255 address the gateway itself, which may answer as any unit.
        const UBYTE unit = unitForAnyStation_;
        if (request[0] != kAnyStation || unit == 0 || unit == kAnyStation) return request;
        std::array<UBYTE, 8> out = request;
        out[0] = unit;
        putCrc(out);
        return out;
    }
    QByteArray take(AnswerFault *fault) override {
        *fault = AnswerFault::None;
        rx_ += stream_->read();
        QByteArray out;
        while (rx_.size() >= 7) {
            const auto byte = [&](int i) { return quint8(rx_[i]); };
            const int length = byte(4) << 8 | byte(5);
            if (byte(2) != 0 || byte(3) != 0 || length < 2 || length > 254) {
                // Not a Modbus TCP stream: handed on as it came, and no answer can follow in it.
                out += std::exchange(rx_, {});
                if (awaiting_) *fault = AnswerFault::Framing;
                break;
            }
            if (rx_.size() < 6 + length) break;
            const quint16 tid = quint16(byte(0) << 8 | byte(1));
            QByteArray rtu = rx_.mid(6, length);
            rx_.remove(0, 6 + length);
            // The answer to an earlier request that timed out is late, nobody's now; the same answer
            // once more (a gateway that repeats itself) is stale as well.
            if (!awaiting_ || (tid != transaction_ && quint16(transaction_ - tid) < kStaleWindow) ||
                (tid == transaction_ && taken_))
                continue;
            if (tid != transaction_) *fault = AnswerFault::Transaction;
            taken_ = taken_ || tid == transaction_;
            rtu.append(2, '\0');
            putCrc(std::span<UBYTE>(reinterpret_cast<UBYTE *>(rtu.data()), size_t(rtu.size())));
            out += rtu;
        }
        return out;
    }
    void ended(bool) override { endExchange(); }

  private:
    // Transaction ids this far behind the current one are late answers, dropped.
    static constexpr quint16 kStaleWindow = 1024;

    UBYTE unitForAnyStation_;
    QByteArray rx_;
    quint16 transaction_ = 0;
    bool taken_ = false;  // the answer of this transaction has been handed on
};

}  // namespace

std::unique_ptr<LinkTransport> makeTransport(const TransportKind &kind, const TStSwPr &settings,
                                             std::chrono::milliseconds connectTimeout, QObject *parent) {
    std::unique_ptr<LinkStream> stream = kind.makeStream(settings, connectTimeout, parent);
    if (kind.framing == Framing::Mbap)
        return std::make_unique<MbapFraming>(std::move(stream), UBYTE(settings.SLNETUNIT));
    return std::make_unique<RtuFraming>(std::move(stream));
}
