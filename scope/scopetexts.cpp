/*
 * Holds the Scope's texts as one constant table, each entry pairing a language-file key with its
 * English wording, and hands that table out as a read-only view. An entry belongs to the ScopeTx
 * enumerator at the same position, so the enum and the table have to change together. Callers such
 * as the interval notes and refusals name a text by its enumerator through uiText and then fill
 * its numbered place markers with arg(). Nothing here is computed or modified at run time.
 */
#include "scope/scopetexts.h"

#include <array>

namespace {

// The array size catches a surplus entry at compile time, but not two swapped entries, and a
// missing one shifts those after it and leaves the last slot empty. Markers are filled by number,
// not by their place in the sentence, so a wording may reorder them but not renumber them.
// Intervals arrive with their unit, measured times as bare numbers, hence the "ms" after the
// latter. With an 8.0 ms poll, 10 ms is refused because 8 + 4 = 12 exceeds it, and
// Scope.IntervalTooFast receives "10ms", the line, "8.0" and "20ms". Its "half as much again"
// restates the margin computed in fits().
constexpr std::array<UiTextEntry, size_t(ScopeTx::Count)> kTexts = {{
    {"Scope.PortLine", "%1 at %2 baud, %3"},
    {"Scope.Connecting", "Connecting to %1 ..."},
    {"Scope.Connected", "Connected to %1."},
    {"Scope.ConnectStopped", "Connect stopped."},
    {"Scope.NoAnswer", "No answer on %1."},
    {"Scope.PortGone", "Connect stopped: the port is gone."},
    {"Scope.SamplesKept", "The samples recorded so far can be saved."},
    {"Scope.FilesNotWritten", "Recording files not written: %1"},
    {"Scope.ShowingFile", "Showing the file %1."},
    {"Scope.NothingToExport", "The chart holds no samples to export."},
    {"Scope.NoPicture", "The chart picture could not be made."},
    {"Scope.SampleFaults", "Failed: %1  Skipped: %2"},
    {"Scope.Fastest", "Fastest on %1: %2 (one poll takes %3 ms)"},
    {"Scope.LegendLine", "Channel %1: %2, %3"},
    {"Scope.Gain", "gain %1"},
    {"Scope.GainVaries", "gain varies"},
    {"Scope.ConnectFirst", "Connect to the drive first."},
    {"Scope.IndexTooHigh", "Channel %1 names monitor variable %2; this drive offers 0 to %3."},
    {"Scope.IntervalTooFast",
     "%1 is too fast for %2: one poll takes %3 ms and needs half as much again as margin; the fastest "
     "interval on this line is %4."},
    {"Scope.NoAnswerDetail",
     "The drive does not answer at station 1 on %1. Connect stopped after %2 s: check the cable, that the "
     "drive is powered, and the port settings."},
    {"Scope.NoAnswerNetwork",
     "The drive does not answer at station 1 on %1. Connect stopped after %2 s: check the device server or "
     "gateway, its line to the drive, that the drive is powered, and the network settings."},
    {"Scope.PortNotOpen", "The port %1 is no longer open."},
    {"Scope.RunStoppedBecause", "The run was stopped. %1"},
    {"Scope.ConnectStoppedBecause", "Connect stopped. %1"},
    {"Scope.FastestDrive",
     "Fastest on %1 for this drive: %2 (one poll takes %3 ms on the line, and the drive answers %4 ms after "
     "each request)"},
    {"Scope.FastestAdapter",
     "Fastest on %1 through this USB adapter: %2 (one poll takes %3 ms on the line, and the adapter holds "
     "each answer up to %4 ms)"},
    {"Scope.FastestUnmeasured", "Fastest on %1: found at Connect, from the round trips of its answers"},
    {"Scope.TooFastForDrive",
     "%1 is too fast for this drive on %2: it answers %3 ms after each request, and one poll takes %4 ms on "
     "the line besides; the fastest interval it can keep is %5."},
    {"Scope.TooFastForAdapter",
     "%1 is too fast for the USB adapter on %2: it holds each answer up to %3 ms (its latency timer), and "
     "one poll takes %4 ms on the line besides; the fastest interval it can keep is %5."},
    {"Scope.AdapterLatency",
     "The USB adapter %1 holds received bytes up to %2 ms before it hands them on (its latency timer). To "
     "lower it to 1 ms, put this rule in a file of /etc/udev/rules.d (for example 99-usb-serial.rules) and "
     "plug the adapter in again:"},
    {"Scope.AdapterLowerIt", "How to lower the USB adapter's latency timer"},
    {"Scope.RecordBusy",
     "The recording files of the last run in %1 are still being written: the disk does not answer. Run again "
     "once it does."},
    {"Scope.RecordNoFolder", "Cannot create the recording folder %1."},
    {"Scope.RecordingIncomplete",
     "The recording files are incomplete; every sample of the run is kept here and can be saved."},
    {"Scope.RecoverAsk",
     "A scope run was interrupted before it was stopped. Save what it recorded as a data file?"},
    {"Scope.OlderLeftOut", "The interrupted run recorded %1 samples; the most recent %2 were recovered."},
    {"Scope.PartsSaved",
     "The recording holds %1 samples; a data file holds at most %2, so it was saved as %3 consecutive "
     "parts:"},
    {"Scope.UnsavedNewRun",
     "The samples of the last run have not been saved; a new run replaces them. Save them first?"},
    {"Scope.UnsavedClose",
     "The samples of the last run have not been saved; closing the Scope drops them. Save them first?"},
    {"Scope.SavedAs", "Saved as %1."},
    {"Scope.SavedInParts", "Saved in %1 parts; the first is %2."},
    {"Scope.RescuedAs", "The interrupted run was saved as %1."},
    {"Scope.RescuedInParts", "The interrupted run was saved in %1 parts; the first is %2."},
    {"Dat.TooShort", "The file is too short for a scope data file (%1 bytes, the header alone takes 48)."},
    {"Dat.BadVariable", "Channel %1 names monitor variable %2; the drive has 0 to 63."},
    {"Dat.ZeroInterval", "The file gives a sampling interval of 0 ms."},
    {"Dat.ShorterThanHeader", "The file is shorter than its header announces (%1 bytes of %2)."},
    {"Scope.RecordUnsaved",
     "The recording folder %1 holds %2 samples of a run that was cut short and never saved; a new run "
     "would replace them. Save them first."},
}};

}  // namespace

// The parameter is unnamed because its value is not used: its type alone picks this overload, so
// another enum can have its own catalogue under the same function name. Any ScopeTx value gives
// the whole table.
std::span<const UiTextEntry> textCatalogue(ScopeTx) {
    // The span refers to kTexts without copying it; the table has static storage duration, so the
    // view stays valid after the return. Its length equals ScopeTx::Count, which makes every
    // enumerator before Count a valid index.
    return kTexts;
}
