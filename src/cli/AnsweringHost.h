#pragma once

#include "cli/Answers.h"
#include "cli/StepLinesHost.h"

namespace cli {

// The import's questions answered from the options of `import` and `check` alike: the
// saved codes recovered or not, the codes file over them, the frames chosen by code, and
// what the import changes printed before the new tables replace the old. Where an answer
// is missing the run stops as the window's way out does; `tell` says so on standard error
// as it happens (`import`), otherwise the gaps are only noted (`check` lists them).
class AnsweringHost : public StepLinesHost {
public:
    AnsweringHost(Streams io, QString document, const ImportOptions& options, bool tell);

    QStringList lacking; // course-offer keys left without level or course
    QStringList missing; // the answers the run stopped for, in short

    // The frame choice, settled on the loaded document before the first step: the window's
    // dialog cannot be left without a valid one, so a run must not stop at the ninth step
    // for want of it.
    DocumentCheck frameCheck();

    void askCourseCodes(CursosLogic& dialog) override;
    void askFrames(PlantillasLogic& dialog) override;
    bool acceptChanges(const ImportChanges& changes) override;

private:
    Streams io_;
    const ImportOptions& options_;
    bool tell_;
};

} // namespace cli
