#pragma once
// Parameters Manage's texts: the window, its drive link, parameter files and their template, XML
// documents and the values a write selection holds. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class ParamsTx : int {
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
    // Parameters Manage: editing a value.
    EditNotNumeric,  // %1 Pr.No, %2 the fields that are no number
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
    // Parameters Manage: a drive that answers busy while it stores a value.
    LinkDriveBusy,  // %1 where, %2 the pause in ms
    // Parameters Manage: a parameter file not saved.
    ParaFileNotSaved,  // %1 the file; the reason follows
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
    Count
};

// Every text of ParamsTx, in its order.
std::span<const UiTextEntry> textCatalogue(ParamsTx);
