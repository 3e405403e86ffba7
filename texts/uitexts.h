#pragma once
// The texts the program shows beyond the translated windows' captions and the ConstStr and Msg
// tables: status texts, tooltips, compare labels, progress and error messages. Each is looked up by
// its key in section "Texts" of the language file; the English text of the catalogue stands in for a
// key the file lacks (or a missing file), so a window never shows an empty text.
#include <QString>

#include <span>

// One text of the catalogue; the enumerator is its index in uiTextCatalogue().
enum class Tx : int {
    // Parameters Manage: compare page.
    CompareDifferences,        // %1 differences
    CompareDifferencesHidden,  // %1 shown, %2 read-only hidden
    // Parameters Manage: files and the File menu.
    FileNoRecent,
    FileRecentGone,     // %1 the path
    FileChanged,        // %1 the page: save before closing?
    DriveChanged,       // %1 the page: reading the drive replaces it
    OtherDriveChanged,  // %1 the page: another drive is connected
    FindNothing,        // %1 what was looked for
    FindPrompt,
    ManualMissing,    // %1 the path
    ManualNoProgram,  // %1 the path
    // Parameters Manage: tooltips of the button column.
    TipOpenFile,
    TipCloseFile,
    TipSaveFile,
    TipConnDrv,
    TipCloseCom,
    TipRdDr,
    TipCompare,
    TipWrDr,
    TipFastRead,
    // Parameters Manage: group tree, attribute words, the read-only box.
    AllParameters,
    AttrReadOnly,
    AttrWritable,
    ReadOnlyBoxTip,
    // Parameters Manage: its own drive link in the status bar.
    LinkNotConnected,
    LinkConnecting,  // %1 port and line
    LinkConnected,   // %1 port and line, %2 model
    // Parameters Manage: messages of its drive session.
    OtherDriveCleared,
    DriveTableKept,
    LinkBusy,
    DriveNotConnected,
    WriteTableNotLoaded,
    // Parameters Manage window: the value editor's messages and the fields an edit names; the link at work.
    EditBadFormat,
    EditOutOfRange,
    EditFieldMin,
    EditFieldMax,
    EditFieldData,
    EditFieldDot,
    EditFieldPrNo,
    LinkReading,  // %1 port and line, %2 model
    LinkWriting,  // %1 port and line, %2 model
    // Main window status bar.
    PortOpen,
    PortClosed,
    PortLost,
    SimulatedDrive,
    ParaMagLink,  // %1 the parameter window's link text
    // Command Single, Command Sequence, the Scope's port line and the Option dialog's refusals (the
    // texts of the shell and the command tools).
    CmdSingleOpened,
    CmdSingleOpenError,
    CmdSingleLost,  // %1 why
    CmdSingleNotRead,
    CmdSingleBadId,        // %1 the ID
    CmdSingleBadPara,      // %1 the address
    CmdSingleBadHexAddr,   // %1 the address
    CmdSingleBadLength,    // %1 the length, %2 the most
    CmdSingleBadHexValue,  // %1 the text
    CmdSingleBadDecValue,  // %1 the text
    CmdSingleHexTooLong,   // %1 the text
    CmdSingleNoValue,
    SeqNoneChosen,
    SeqCommandError,  // %1 row, %2 Sequence.Wrong*
    SeqPortError,
    SeqWorking,
    SeqPortLost,
    SeqStopped,  // %1 why
    SeqSaveNoneChosen,
    SeqSaveRowError,  // %1 row, %2 Sequence.Wrong*
    SeqWrongLength,
    SeqWrongCommand,
    SeqWrongDelay,
    SeqDelayRange,
    SeqCountRange,
    SeqBroadcastRead,
    SeqSaved,       // %1 count, %2 the file
    ScopePortLine,  // %1 port, %2 baud rate, %3 data bits, parity, stop bits (8N2)
    OptionNoHost,
    OptionBadHost,  // %1 the host
    OptionBadPort,  // %1 the port
    OptionNoDirectory,
    OptionNoSpace,
    OptionSpaceWarning,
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
    // Parameters Manage: editing a value.
    EditNotNumeric,  // %1 Pr.No, %2 the fields that are no number
    // Scope: refusals of Run and Connect.
    ScopeConnectFirst,
    ScopeIndexTooHigh,           // %1 channel, %2 variable, %3 the drive's highest
    ScopeIntervalTooFast,        // %1 interval, %2 line, %3 ms of one poll, %4 the fastest
    ScopeNoAnswerDetail,         // %1 port, %2 seconds
    ScopeNoAnswerNetwork,        // %1 link address, %2 seconds
    ScopePortNotOpen,            // %1 port
    ScopeRunStoppedBecause,      // %1 why
    ScopeConnectStoppedBecause,  // %1 why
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
    // Parameters Manage: failures of its drive link; %1 of the Link.* texts with "where" is Link.During* or
    // Link.AtParameter.
    LinkDisconnectedAt,  // %1 where
    LinkPortClosed,
    LinkNotSent,    // %1 where
    LinkNoAnswer,   // %1 where
    LinkException,  // %1 where, %2 the exception
    LinkCorrupted,  // %1 where
    LinkDuringIdent,
    LinkAtParameter,  // %1 Pr.No
    LinkReadCancelled,
    LinkWriteCancelled,
    LinkReadCount,     // %1 done, %2 in all
    LinkWriteCount,    // %1 done, %2 in all; the next two follow it
    LinkMayBeWritten,  // %1 Pr.No
    LinkOneNotSent,
    LinkNotSentCount,  // %1 count
    LinkReadAgain,
    LinkTooManyGroups,      // %1 reported, %2 supported
    LinkTooManyParameters,  // %1 reported, %2 supported
    LinkNothingWritten,
    LinkBadValue,          // %1 value, %2 Pr.No, %3 decimals
    IdentOtherModel,       // %1 table, %2 its model, %3 type, %4 model no.; %5..%7 the drive's
    IdentOtherGroupCount,  // %1 table, %2 its groups, %3 the drive's
    IdentOtherGroupSize,   // %1 table, %2 group, %3 its parameters, %4 the drive's
    // Parameters Manage: answers of its drive link that do not fit the request or never came whole.
    LinkWrongAnswer,  // %1 where, %2 what does not fit (wrongAnswerText)
    LinkIncomplete,   // %1 where
    // Parameters Manage: a parameter file not saved.
    ParaFileNotSaved,  // %1 the file; the reason follows
    // The file system's messages (core/safefile, core/inifile); the Kind* words fill %2 of NotRegular*.
    FsMissing,              // %1 the file
    FsNotRegularRead,       // %1 the path, %2 FileSys.Kind*
    FsNotRegularKept,       // %1 the path, %2 FileSys.Kind*
    FsNotRegularKeptPlain,  // %1 the path
    FsKindFolder,
    FsKindFifo,
    FsKindCharDevice,
    FsKindBlockDevice,
    FsKindSocket,
    FsKindOther,
    FsTooLarge,          // %1 the path, %2 its size, %3 the limit
    FsBytes,             // %1 count
    FsCannotRead,        // %1 the path, %2 why
    FsCannotWrite,       // %1 the path, %2 why, %3 FileSys.OldUnchanged or FileSys.NothingWritten
    FsCannotWritePlain,  // %1 the path, %2 why
    FsOldUnchanged,
    FsNothingWritten,
    FsFolderReadOnly,      // %1 the folder
    FsFolderNoPermission,  // %1 the folder
    FsFolderMissing,       // %1 the folder
    FsNotAFolder,          // %1 the path
    FsFolderNoNewFiles,    // %1 the folder
    FsFolderNotCreated,    // %1 the path
    FsLinkToNothing,       // %1 the link's target
    FsContentNotWritten,
    FsKeepAsideFailed,  // %1 the path, %2 the name it would get
    FsKeptAside,        // %1 the path, %2 the name it got
    FsNamed,            // %1 a file, %2 what is wrong with it
    // The file system: a full disk, in the window's language (the system's own text is English).
    FsDiskFull,
    // The file system: a link where the program keeps its own files (the recording folder).
    FsLinkNotRead,  // %1 the path, %2 the link's target
    FsLinkKept,     // %1 the path, %2 the link's target
    // Where an XML document breaks off (params/xmltree).
    XmlLine,             // %1 line, %2 what
    XmlLineColumn,       // %1 line, %2 column, %3 the parser's text
    XmlTooManyElements,  // %1 the bound
    XmlTooDeep,          // %1 the bound
    // A parameter file refused: where and what (params/parafile_reader); the Field* words name a cell.
    PrWorksheet,          // %1 number
    PrSheetNamed,         // %1 name, %2 number
    PrNoTable,            // %1 the sheet
    PrRowOrder,           // %1 the sheet, %2 and %3 rows
    PrCellOrder,          // %1 the sheet, %2 row, %3 and %4 cells
    PrRowMissing,         // %1 the sheet, %2 row, %3 ParaRead.Field*
    PrCellMissing,        // %1 the sheet, %2 row, %3 cell, %4 ParaRead.Field*
    PrNotNumber,          // %1 where, %2 the text
    PrNotByte,            // %1 where, %2 the number
    PrRowField,           // %1 the sheet, %2 row, %3 ParaRead.Field*
    PrTooManyGroups,      // %1 where, %2 count, %3 bound
    PrTooManyValues,      // %1 where, %2 count, %3 bound
    PrValuesForGroups,    // %1 where, %2 values, %3 groups
    PrCell,               // %1 where, %2 cell
    PrTooManyParameters,  // %1 where, %2 count, %3 bound
    PrNoWorksheet,
    PrGroupSheets,    // %1 groups, %2 sheets
    PrGroupRows,      // %1 the sheet, %2 group, %3 parameters, %4 rows
    PrRow,            // %1 the sheet, %2 row
    PrRowCells,       // %1 where, %2 cells, %3 needed
    PrPrNo,           // %1 where, %2 found, %3 expected
    PrAttribute,      // %1 where, %2 the text
    PrDot,            // %1 where, %2 the text
    PrTooDeep,        // %1 Xml.Line
    PrTooMuchMarkup,  // %1 Xml.Line, %2 groups, %3 parameters
    PrNotXml,         // %1 Xml.LineColumn
    PrFieldModel,
    PrFieldVersion,
    PrFieldSubVersion,
    PrFieldRatedCurrent,
    PrFieldRatedVoltage,
    PrFieldPower,
    PrFieldDriveType,
    PrFieldDriveModel,
    PrFieldGroupCount,
    PrFieldParameterCounts,
    // A parameter file not saved because of its template (params/parafile_writer).
    TplRowsMismatch,
    TplNotXml,           // %1 Xml.Line*
    TplNotForParaFiles,  // %1 Xml.Line
    TplDoesNotFit,       // %1 what
    TplNoTable,          // %1 Template.Identification or Template.Group
    TplIdentification,
    TplGroup,
    TplIdentSheet,
    TplGroupSheet,
    TplNoDataCell,  // %1 the sheet, %2 position
    TplRowMissing,  // %1 the sheet, %2 position
    TplTwoSheets,
    TplParaRowLast,
    // Ticked rows that cannot be written, and the write selection's refusal (params/paravalue).
    ValBadFormat,       // %1 Pr.No, %2 value, %3 Dot, %4 attribute
    ValRangeUnchecked,  // %1 Pr.No, %2 value, %3 Min, %4 Max, %5 Value.NotTwo*
    ValNotTwoWhole,
    ValNotTwoDecimals,  // %1 decimals
    ValNotWhole,
    ValNotOneDecimal,
    ValNotDecimals,  // %1 decimals
    ValRange,        // %1 lowest, %2 highest
    ValRangeHeld,    // %1 Value.Range, %2 Min, %3 Max, %4 Value.Signed or Value.Unsigned
    ValSigned,
    ValUnsigned,
    ValNotNumber,  // %1 Pr.No, %2 value, %3 Value.Not*, %4 the range
    ValOutside,    // %1 Pr.No, %2 value, %3 the range
    WrRefusedOne,
    WrRefusedMany,  // %1 count
    WrNothingSent,
    // Option and COM Setup: a settings file not written; the file system's reason comes before it.
    SettingsNotSaved,
    // Settings and sequence files (INI text).
    FsIniNotText,  // %1 the path, %2 FileSys.Ini*
    FsIniUtf16,
    FsIniNul,
    FsIniBinary,
    FsIniNotParsed,  // %1 the path
    FsIniNoMemory,  // %1 the path
    Count
};

struct UiTextEntry {
    const char *key;      // key in section "Texts" of the language files
    const char *english;  // the English text, used when the file lacks the key
};

// Every text, indexed by Tx.
std::span<const UiTextEntry> uiTextCatalogue();

struct LangTables;
// Text `id` of `texts`, or its English text when `texts` is null (no language applied).
QString uiText(const LangTables *texts, Tx id);
// Name of the language files' section that holds these texts.
inline constexpr char kUiTextSection[] = "Texts";
