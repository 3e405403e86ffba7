#pragma once
// The Scope's texts: status bar, messages, refusals of Run and Connect, recording files and data
// files. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class ScopeTx : int {
    ScopePortLine,  // %1 port, %2 baud rate, %3 data bits, parity, stop bits (8N2)
    // Scope: status bar, messages, the fastest-interval note and the exported legend.
    ScopeConnecting,  // %1 port
    ScopeConnected,   // %1 port
    ScopeConnectStopped,
    ScopeNoAnswer,  // %1 port
    ScopePortGone,
    ScopeSamplesKept,
    ScopeFilesNotWritten,  // %1 why
    ScopeShowingFile,      // %1 file name
    ScopeNothingToExport,
    ScopeNoPicture,
    ScopeSampleFaults,  // %1 failed, %2 skipped
    ScopeFastest,       // %1 line, %2 interval, %3 ms of one poll
    ScopeLegendLine,    // %1 channel number, %2 variable, %3 gain text
    ScopeGain,          // %1 gain
    ScopeGainVaries,
    // Scope: refusals of Run and Connect.
    ScopeConnectFirst,
    ScopeIndexTooHigh,           // %1 channel, %2 variable, %3 the drive's highest
    ScopeIntervalTooFast,        // %1 interval, %2 line, %3 ms of one poll, %4 the fastest
    ScopeNoAnswerDetail,         // %1 port, %2 seconds
    ScopeNoAnswerNetwork,        // %1 link address, %2 seconds
    ScopePortNotOpen,            // %1 port
    ScopeRunStoppedBecause,      // %1 why
    ScopeConnectStoppedBecause,  // %1 why
    // Scope: the intervals a drive and a USB adapter can keep.
    ScopeFastestDrive,       // %1 line, %2 interval, %3 ms of one poll, %4 ms the drive answers in
    ScopeFastestAdapter,     // %1 line, %2 interval, %3 ms of one poll, %4 ms the adapter holds
    ScopeFastestUnmeasured,  // %1 link address
    ScopeTooFastForDrive,    // %1 interval, %2 line, %3 ms it answers in, %4 ms of a poll, %5 fastest
    ScopeTooFastForAdapter,  // %1 interval, %2 line, %3 ms it holds, %4 ms of a poll, %5 fastest
    ScopeAdapterLatency,     // %1 device, %2 ms; the udev rule follows on a line of its own
    ScopeAdapterLowerIt,     // the window's link to ScopeAdapterLatency
    // Scope: recording files and recovery.
    ScopeRecordBusy,      // %1 folder
    ScopeRecordNoFolder,  // %1 folder
    ScopeRecordingIncomplete,
    ScopeRecoverAsk,
    ScopeOlderLeftOut,  // %1 samples recorded, %2 recovered
    ScopePartsSaved,    // %1 samples, %2 per file, %3 parts; the file names follow
    // Scope window: an unsaved run asked about before it is dropped, and what Save and the rescue wrote.
    ScopeUnsavedNewRun,
    ScopeUnsavedClose,
    ScopeSavedAs,         // %1 the file
    ScopeSavedInParts,    // %1 parts, %2 the first file
    ScopeRescuedAs,       // %1 the file
    ScopeRescuedInParts,  // %1 parts, %2 the first file
    // Scope: refusals of a data file.
    DatTooShort,     // %1 bytes
    DatBadVariable,  // %1 channel, %2 variable
    DatZeroInterval,
    DatShorterThanHeader,  // %1 bytes, %2 announced
    // Scope: a run that was never saved, in the recording folder.
    ScopeRecordUnsaved,  // %1 folder, %2 samples
    Count
};

// Every text of ScopeTx, in its order.
std::span<const UiTextEntry> textCatalogue(ScopeTx);
