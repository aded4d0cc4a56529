#pragma once

// The import run as the front ends see it: the run, its step table and the widget-free
// logic of its two dialogs, which the front ends answer.

#include "exchange/ExchangeDocument.h"
#include "import/CursosLogic.h"
#include "import/ImportChecks.h"
#include "import/ImportQuestions.h"
#include "import/PlantillasLogic.h"
#include "run/RunHost.h"

#include <QStringList>
#include <functional>
#include <vector>

struct ImportContext;

// One step of the run; true when the user forced the exit and the run must stop.
using ImportStep = std::function<bool(ImportContext&)>;

// One row of the step table.
struct ImportStepInfo {
    QString name;       // the step's function, e.g. "CrearProfesores"
    QString label;      // what it builds, for progress: "profesores"
    ImportStep run;     //
    QStringList writes; // working tables it builds or appends to, as its progress names them
    QStringList reads;  // data groups of the document it reads
};

// The ten steps in their fixed order; the order carries data from one to the next.
const std::vector<ImportStepInfo>& importSteps();

// A check of the loaded document before the first step touches a table; it throws
// RunError to end the run there.
using DocumentCheck = std::function<void(const exchange::Document&)>;

// The working tables an import may replace, in the order of its steps: those its steps
// build and CURSOST2, which the course dialog keeps.
QStringList importTables();

// The import run: chooser, load, the ten steps on a scratch copy of the working tables,
// the user's review of what would change, then the new tables put in place at once;
// completion. `questions` answers what the steps ask. Errors end the run through
// host.reportError, with the working tables as they were.
void runImport(RunHost& host, ImportQuestions& questions, run::RunState& state,
               const RunFolders& folders, const DocumentCheck& beforeSteps = {});
