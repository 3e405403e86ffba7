#pragma once
// The simulated drive's inside, shared by its two halves: drivesim.cpp serves the line (the
// pseudo-terminal, framing, pacing, writing the answers); drivesim_answers.cpp decides what the drive
// answers (stations, busy spells, faults, the registers).
#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "sim/driveregisters.h"
#include "sim/drivesim.h"
#include "sim/rtuframer.h"

namespace sim {

inline constexpr qint64 kMinSilenceNs = 2'000'000;  // inter-frame silence never shorter than 2 ms
inline constexpr int kMaxFrame = 256;

// CLOCK_MONOTONIC in ns.
qint64 monoNs();
// The frame's last two bytes are its CRC.
bool crcOk(const QByteArray &frame);
void appendFrameCrc(QByteArray &frame);

struct DriveSim::Impl {
    // A piece of answer written to the master side once `due` (CLOCK_MONOTONIC ns) has passed.
    // `gapBefore`: an answer starts with it, or a pause of a split answer comes before it; no write
    // runs into it ahead of its time.
    struct Chunk {
        QByteArray bytes;
        qint64 due;
        bool gapBefore = false;
        bool last = false;  // holds the answer's last byte
    };

    // Guarded by mutex: everything the API and the serving thread share that is not atomic.
    mutable std::mutex mutex;
    std::unique_ptr<DriveRegisters> regs;
    QString loadError;
    std::vector<int> stations{1, 255};
    bool pacing = false;
    LineOptions line;
    qint64 turnaroundNs = 0;
    qint64 busyAfterWriteNs = 0;
    qint64 busyUntilNs = 0;  // monoNs: until then every request is answered busy
    qint64 jitterNs = 0;
    std::mt19937 jitterRng{20240611};
    Fault fault = Fault::None;
    int faultCount = 0;
    quint8 exceptionCode = 2;
    quint16 faultAddress = 0;
    Fault addressFault = Fault::None;
    int addressFaultCount = 0;
    quint8 addressExceptionCode = 2;
    quint64 stationRequests = 0;  // requests to our stations so far
    // Faults by request number (stationRequests value of the faulty request): fault, exception code.
    std::map<quint64, std::pair<Fault, quint8>> numberedFaults;
    qint64 startNs = monoNs();
    QString path;

    std::atomic<quint64> served{0};
    std::atomic<quint64> ignored{0};
    std::atomic<quint64> discarded{0};
    std::atomic<quint64> opens{0};
    std::atomic<quint64> badCrc{0};
    std::atomic<quint64> stray{0};
    std::atomic<quint64> violationCount{0};
    std::atomic<bool> strict{kDefaultFraming == Framing::Strict};
    std::atomic<bool> glitch{false};
    std::atomic<bool> echo{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> raised{false};
    std::thread thread;
    int masterFd = -1;
    int slaveFd = -1;  // kept open so the master never sees a hang-up when a client closes
    int wakeFd = -1;
    int openWatchFd = -1;  // inotify: clients opening and closing the slave path

    // Serving thread only.
    QByteArray rx;
    qint64 firstRxNs = 0;
    qint64 lastRxNs = 0;
    std::deque<Chunk> out;
    qint64 lastDue = 0;
    std::mt19937 rng{20240517};  // guarded by mutex
    QByteArray late;             // a Fault::Late answer, held back until the next one
    int clients = 0;             // clients holding the slave open, once tracking
    bool tracking = false;       // an open has been seen, so `clients` is meaningful
    RtuFramer framer;            // strict framing
    quint64 answersQueued = 0;

    double seconds(qint64 ns) const { return double(ns - startNs) / 1e9; }
    qint64 byteNs() const;
    qint64 silenceNs() const;
    LineOptions lineNow() const;
    bool listened() const { return !tracking || clients > 0; }
    void takeFrames(qint64 now);
    void dropAnswers(qint64 now);
    void serve();
    void noticeOpens();
    void receive(qint64 now);
    void extractFrames(qint64 now);
    void onSilence();
    void handleFrame(const QByteArray &frame, qint64 arrivalEnd);
    // The drive's answer to one RTU frame, faults applied; nothing when the drive stays silent.
    struct Reply {
        QByteArray answer;
        Fault fault = Fault::None;
        bool paced = false;
        qint64 byteNs = 0;
        qint64 turnaroundNs = 0;
    };
    std::optional<Reply> respond(const QByteArray &frame, qint64 arrivalEnd);
    void queueAnswer(const QByteArray &answer, qint64 arrivalEnd, bool split, bool paced, qint64 byteNs,
                     qint64 turnaround);
    bool flush(qint64 now);
};

}  // namespace sim
