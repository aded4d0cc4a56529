#pragma once

#include "cli/CliHost.h"

namespace cli {

// One line per finished step of the import saying what it built, printed as soon as the
// step has finished, so that a run that ends early still tells how far it went.
class StepLinesHost : public CliHost {
public:
    StepLinesHost(Streams io, QString document) : CliHost(io, std::move(document)), out_(io.out) {}

    void stepFinished(int index, const QString& folder) override;

private:
    QTextStream& out_;
    int subjectRows_ = 0;
};

} // namespace cli
