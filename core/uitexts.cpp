/*
 * Supplies the program's message texts, each by a Tx id, in the loaded language or else in
 * English. The id is the index into kCatalogue, whose entry gives the key to look up in
 * LangTables::Texts and the English wording to fall back on. LangTables::text and uiText share
 * that one path, while uiTextCatalogue exposes the table itself. The table is constant, so nothing
 * here changes at run time. A new text needs its Tx value and its entry at the same position, or
 * the texts after it are shown under the wrong ids.
 */
#include "core/uitexts.h"

#include <array>

#include "core/langtables.h"

namespace {

// In the order of Tx.
constexpr std::array<UiTextEntry, size_t(Tx::Count)> kCatalogue = {{
    {"Compare.Differences", "Differences: %1"},
    {"Compare.DifferencesHidden", "Differences: %1 shown, %2 read-only hidden"},
    {"File.NoRecent", "(no recent files)"},
    {"File.RecentGone", "%1 is no longer there. It has been removed from the list of recent files."},
    {"Changes.File", "%1 has changes that are not saved. Save them to a file?"},
    {"Changes.Drive",
     "%1 has changes that are not saved: reading the drive replaces them. Save them to a file first?"},
    {"Changes.OtherDrive",
     "%1 has changes that are not saved, and the drive now connected is another one: the Drive table will "
     "be cleared. Save the changes to a file first? (Cancel keeps the table and disconnects the drive.)"},
    {"Find.Nothing", "No parameter matches \"%1\"."},
    {"Find.Prompt", "Find a parameter by its Pr.No (e.g. 01-02) or by words of its description:"},
    {"Manual.Missing", "The user manual %1 is missing."},
    {"Manual.NoProgram", "No program to open %1 was found."},
    {"Tip.OpenFile", "Open File: load a parameter file into File1 or File2"},
    {"Tip.CloseFile", "Close File: close File1, File2 or both"},
    {"Tip.SaveFile", "Save To File: save File1, File2 or the Drive table"},
    {"Tip.ConnDrv", "Connect Drive: open the port and identify the drive"},
    {"Tip.CloseCom", "Disconnect Drive: close the drive's port"},
    {"Tip.RdDr", "Read Drive: read every parameter of the drive"},
    {"Tip.Compare", "Compare: list the parameters that differ"},
    {"Tip.WrDr", "Write Drive: write the ticked parameters of a table"},
    {"Tip.FastRead", "Read at the line's minimum pause instead of 60 ms per parameter"},
    {"Tree.AllParameters", "All Parameters"},
    {"Attr.ReadOnly", "Read-Only"},
    {"Attr.Writable", "Writable"},
    {"Tip.ReadOnlyBox", "Read-only parameter: it is not written to the drive and cannot be selected"},
    {"Link.NotConnected", "Not connected"},
    {"Link.Connecting", "Connecting: %1"},
    {"Link.Connected", "Connected: %1, %2"},
    {"Drive.OtherCleared",
     "The connected drive is not the one the Drive table was read from (type, model or parameter groups "
     "differ); the Drive table was cleared. Read the drive again."},
    {"Drive.TableKept", "The Drive table was not changed."},
    {"Drive.LinkBusy", "The drive link is busy."},
    {"Drive.NotConnected", "The drive is not connected. Connect the drive first."},
    {"Drive.TableNotLoaded", "The table to write is not loaded."},
    {"Port.Open", "Port open"},
    {"Port.Closed", "Port closed"},
    {"Port.Lost", "Port lost"},
    {"Port.Simulated", "simulated drive"},
    {"Port.ParaMagLink", "Parameters Manage: %1"},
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
    {"Edit.NotNumeric", "Parameter %1 cannot be edited: %2 is not a number."},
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
    {"Dat.TooShort", "The file is too short for a scope data file (%1 bytes, the header alone takes 48)."},
    {"Dat.BadVariable", "Channel %1 names monitor variable %2; the drive has 0 to 63."},
    {"Dat.ZeroInterval", "The file gives a sampling interval of 0 ms."},
    {"Dat.ShorterThanHeader", "The file is shorter than its header announces (%1 bytes of %2)."},
    {"Link.DisconnectedAt", "The drive was disconnected %1."},
    {"Link.PortClosed", "The port is closed."},
    {"Link.NotSent", "The request could not be sent %1."},
    {"Link.NoAnswer", "No answer from the drive %1."},
    {"Link.Exception", "The drive refused the request %1: exception %2."},
    {"Link.Corrupted", "The answers from the drive were corrupted %1."},
    {"Link.DuringIdent", "during identification"},
    {"Link.AtParameter", "at parameter %1"},
    {"Link.ReadCancelled", "Reading cancelled."},
    {"Link.WriteCancelled", "Writing cancelled."},
    {"Link.ReadCount", "%1 of %2 parameters were read."},
    {"Link.WriteCount", "%1 of %2 parameters were written"},
    {"Link.MayBeWritten",
     "; %1 may have been written (the drive can have taken it without its answer arriving)"},
    {"Link.OneNotSent", "; 1 was not sent."},
    {"Link.NotSentCount", "; %1 were not sent."},
    {"Link.ReadAgain", "Read the drive again to see what it holds."},
    {"Link.TooManyGroups", "The drive reports %1 parameter groups; at most %2 are supported."},
    {"Link.TooManyParameters", "The drive reports %1 parameters; at most %2 are supported."},
    {"Link.NothingWritten", "Nothing was written."},
    {"Link.BadValue",
     "The value \"%1\" of parameter %2 is not a number with at most %3 decimals that fits 16 bits; nothing "
     "was sent for it."},
    {"Ident.OtherModel",
     "%1 is for a %2 (drive type %3, model %4), but the connected drive is a %5 (drive type %6, model %7)."},
    {"Ident.OtherGroupCount",
     "%1 does not have the connected drive's parameter groups: it has %2 groups, the drive %3."},
    {"Ident.OtherGroupSize",
     "%1 does not have the connected drive's parameter groups: its group %2 has %3 parameters, the drive's "
     "%4."},
    {"ParaFile.NotSaved", "The parameter file %1 was not saved:"},
}};

}  // namespace

// The span points at static data and stays valid for the whole run. Element i belongs to Tx(i), so
// element 0 is Compare.Differences. Some entries are pieces of a sentence: Link.WriteCount has no
// full stop because Link.NotSentCount starts with a semicolon, and together they can read "3 of 5
// parameters were written; 2 were not sent." A translation has to keep such pieces joinable.
// Likewise the %1 of Link.NoAnswer fits Link.AtParameter, as in "No answer from the drive at
// parameter 01-02."
std::span<const UiTextEntry> uiTextCatalogue() {
    return kCatalogue;
}

// `texts` may be null, which gives the English wording, so messages can be made before a language
// is loaded. The place marks come back unfilled, for QString::arg: Link.ReadCount with 3 and 10
// gives "3 of 10 parameters were read." Since the marks are numbered, a translation may put %2
// before %1, but it must keep each of them, or the value meant for it is lost from the message.
QString uiText(const LangTables *texts, Tx id) {
    // at() checks the index, so an id outside the table, such as Tx::Count itself, throws
    // std::out_of_range instead of reading past the end. The array has Tx::Count elements whatever
    // is listed: an entry too many does not compile, but one too few compiles and leaves an empty
    // entry at the end.
    const UiTextEntry &e = kCatalogue.at(size_t(id));
    // No tables and a key that the tables lack both end as an empty string, so the next line needs
    // just one test. Keys are compared as Latin-1 text and must match the catalogue's spelling
    // exactly.
    const QString t = texts ? texts->Texts.value(QLatin1String(e.key)) : QString();
    // An empty translation counts as missing: a language can reword a text but cannot blank it,
    // and an untranslated entry shows up in English rather than as a gap. The English wording is
    // decoded as UTF-8, so an entry may hold characters beyond ASCII.
    return t.isEmpty() ? QString::fromUtf8(e.english) : t;
}

// Passes itself as the table, so a text this language lacks falls back to English here too.
QString LangTables::text(Tx id) const {
    return uiText(this, id);
}
