#pragma once
// DriveLinkTiming: the drive link's pacing, the values a window or the CLI gives it; the defaults are
// the program's own. A test that does not check a length passes shorter ones.
#include <chrono>

struct DriveLinkTiming {
    std::chrono::milliseconds schedule{10};  // identification steps (SchdTimer)
    // Both counted from the moment the answer's last byte came (LinkAnswer::ended).
    std::chrono::milliseconds requestDelay{60};     // answer handled → next request (CommTxTimer)
    std::chrono::milliseconds answerWait{5};        // answer complete → handled (CommWtTimer)
    std::chrono::milliseconds answerTimeout{1000};  // CommTmOutTimer
    // Not the link's: the Parameters Manage window's re-application of its button rule (PrdTmr).
    std::chrono::milliseconds buttonRefresh{100};
    // A drive storing to its memory answers exception 05 (acknowledge) or 06 (busy): the request is
    // asked again after busyFirstPause, then after twice the last pause, until busyLimit has passed
    // since the first such answer to it; only then is the exception a failure.
    std::chrono::milliseconds busyFirstPause{20};
    std::chrono::milliseconds busyLimit{2000};
};
