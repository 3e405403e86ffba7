#pragma once
// What every Parameters Manage window test builds before the window: the globals and shared port it
// runs on, a language table whose entries name their index, and the file dialogs it is given.
#include "texts/langtables.h"
#include "link/tfmpublic.h"
#include "params/choicedialogs.h"
#include "params/fminput.h"

struct ParaMagParts {
    Globals g;
    TfmPublic pub{g};
    LangTables texts{{QStringLiteral("Open File1"), QStringLiteral("Open File2")},
                     {"Msg0", "Msg1", "Msg2", "Msg3", "Msg4", "Msg5", "Msg6"}};
    TFmInput input;
    TFmClsFl closeFile;
    TFmCpMd compareMode;
    TFmSave save;
};
