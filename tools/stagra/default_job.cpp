// `stagra` with no subcommand: what the README's first command shows a newcomer.
#include <iostream>

#include "stagra/subcommands.h"

namespace stagra {

namespace {

constexpr const char* DefaultPlotFile = "stagra-default.svg";

} // namespace

int runDefaultJob()
{
    runCook(Arguments{});
    std::cout << "\n";
    Arguments plot;
    plot.outputPath = DefaultPlotFile;
    return runPlot(plot);
}

} // namespace stagra
