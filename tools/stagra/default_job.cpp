// `stagra` with no subcommand: what the README's first command shows a newcomer.
#include <iostream>
#include <string>
#include <vector>

#include "stagra/subcommands.h"

namespace stagra {

namespace {

constexpr const char* DefaultPlotFile = "stagra-default.svg";

} // namespace

int runDefaultJob()
{
    const std::vector<std::string> none;
    runCook(none);
    std::cout << "\n";
    const std::vector<std::string> plot{"-o", DefaultPlotFile};
    return runPlot(plot);
}

} // namespace stagra
