#pragma once
// A simulated AC drive: a Modbus RTU slave served on a pseudo-terminal, for tests and demos.
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace sim {

class ParamSet;

// Misbehaviour injected into answers on demand.
enum class Fault {
    None,
    NoAnswer,    // the request is lost: not executed, no answer
    BadCrc,      // answer with both CRC bytes inverted
    Split,       // answer written in three pieces with gaps shorter than 3.5 characters
    ExtraBytes,  // three bytes appended after the answer
    Garbage,     // random bytes (wrong CRC) of the answer's length instead of the answer
    Exception,   // exception answer with the given code, request not executed
    WrongStation,  // the answer names the next station up (a wrong unit id on Modbus TCP)
    Late,          // the answer is held back and goes out in front of the next one, in one piece
    WrongTransaction  // Modbus TCP: the answer carries another transaction id (RTU: none)
};

// The drive's answer to one request, for a front other than the pty (sim/tcpfront.h).
struct FrameAnswer {
    QByteArray bytes;  // RTU frame, CRC included; empty when the drive stays silent
    Fault fault = Fault::None;  // the fault that shaped it
    qint64 delayNs = 0;  // with pacing: the request's and answer's time on the line plus the turnaround
};

// Serial line the simulated drive paces its answers by.
struct LineOptions {
    int baud = 9600;
    char parity = 'N';  // 'N', 'O' or 'E'
    int dataBits = 8;
    int stopBits = 1;
};

// Nanoseconds one character takes on the line: start bit, data bits, parity bit if any, stop bits.
qint64 byteTimeNs(const LineOptions &line);

// How the drive on the pseudo-terminal tells where a request ends.
enum class Framing {
    // By its length (functions 3 and 6), or the silence after it; answers at once unless paced.
    Lenient,
    // By the silence after it alone, as a drive on a serial line does, answering at the line's pace:
    // bytes that come while the drive answers, or less than 3.5 characters after its answer, join no
    // frame and get no answer (a violation, counted).
    Strict
};
// The framing of a simulator nobody set one for, in this program and in the tests.
inline constexpr Framing kDefaultFraming = Framing::Strict;

// The drive simulator. It owns the master side of a pty and serves the slave path from its own
// thread (std::thread + poll); every public function may be called from any thread.
class DriveSim {
  public:
    // `paramsFile`: a parameter file (XML) or TSV set; empty: the built-in parameter set.
    explicit DriveSim(const QString &paramsFile = {});
    explicit DriveSim(const ParamSet &params);
    ~DriveSim();  // stops
    DriveSim(const DriveSim &) = delete;
    DriveSim &operator=(const DriveSim &) = delete;

    // Opens the pty (slave in raw mode) and starts serving. False with a message on failure,
    // also when the parameter file could not be loaded.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;
    QString slavePath() const;  // e.g. /dev/pts/7, valid after start()

    void setStations(const std::vector<int> &stations);  // default {1, 255}
    // A drive storing to its memory: for `ms` after each write it carries out, it answers every
    // request to its stations with exception 06 (slave device busy) and carries out none. 0: never.
    void setBusyAfterWrite(int ms);
    // The line the drive is on (default 9600 8N1), pacing left as it is: strict framing times the
    // silences by it. A drive on a master's pseudo-terminal runs at the master's line.
    void setLine(LineOptions line);
    // Pacing on: answers start no earlier than the end of the request on the line plus
    // turnaroundUs, and their bytes follow at the line's character time. Off: answer at once.
    void setPacing(bool on, LineOptions line = {}, int turnaroundUs = 0);
    // Each answer's turnaround is drawn evenly from turnaroundUs ± jitterUs (never below 0), from a
    // fixed seed.
    void setTurnaroundJitter(int jitterUs);
    // The pseudo-terminal's framing (default kDefaultFraming). Strict frames and paces by the line
    // of setPacing, whether pacing is on or not, and an answer starts no sooner than 3.5 characters
    // after the request's end on the line, or its turnaround if that is longer.
    void setFraming(Framing framing);
    // On the pseudo-terminal, a 0x00 goes out before every third answer, as a transceiver turning
    // around can leave one on the line.
    void setGlitch(bool on);
    // On the pseudo-terminal, every byte received is written back at once, before any answer, as a
    // 2-wire RS-485 adapter without echo suppression shows the master its own request.
    void setEcho(bool on);
    // Before start(): the serving thread runs ahead of ordinary threads, as a drive's own processor
    // answers whatever else this machine does (timing benches on a busy machine), and on the timing
    // core beside the link thread: a drive's processor is always awake, while an idle virtual core
    // of this machine takes a host time slice to wake for each request it is sent.
    void setRaisedPriority(bool on);
    // Fault for the next `count` requests (-1: until setFault(Fault::None)). Exception uses `code`.
    void setFault(Fault fault, int count = -1, quint8 exceptionCode = 2);
    // Fault for the next `count` requests whose start register is `address` (-1: until cleared
    // with Fault::None); requests to other registers are served normally. Independent of setFault.
    void setFaultAt(quint16 address, Fault fault, int count = 1, quint8 exceptionCode = 2);
    // Fault for the n-th request (1 = the next one) to one of the drive's stations from now on,
    // whatever its register; a repeat of that request is served normally. Several may be set.
    // Takes precedence over setFaultAt and setFault for that request.
    void setFaultOnRequest(int n, Fault fault, quint8 exceptionCode = 2);

    // Answers one RTU request frame (`frame`, CRC included) as on the pty: faults, counters and
    // pacing apply; for a network front. Needs no start().
    FrameAnswer answerFrame(const QByteArray &frame);

    // Stored value: a parameter's value (for a map register the monitor address it holds), any
    // other register as a one-register read sees it; 0 for an unknown address.
    quint16 reg(quint16 address) const;
    // Sets a parameter's value without checks, or pins any other register to a fixed value.
    void setReg(quint16 address, quint16 value);

    quint64 requestsServed() const;      // valid requests answered or faulted
    quint64 framesIgnored() const;       // complete frames with a bad CRC or for another station
    quint64 fragmentsDiscarded() const;  // partial frames dropped after an inter-frame silence
    quint64 badCrcFrames() const;        // complete frames whose CRC is wrong
    quint64 strayBytes() const;          // bytes of the dropped partial frames
    // Strict framing: frames that began while the drive answered or too soon after its answer.
    quint64 violations() const;
    // Opens of the slave path noticed. Each open starts a clean line: answers a closed client never
    // read are dropped, and nothing is written while no client has the slave open.
    quint64 clientOpens() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
