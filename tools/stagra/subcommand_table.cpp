/*
 * Ties each subcommand's name and help line to the options it accepts and the function that runs
 * it. The option arrays come first and the rows refer to them through spans. Arrays and rows are
 * constants with static storage, so the rows handed out at the end stay valid for the whole run.
 */
#include "stagra/subcommands.h"

namespace stagra {

namespace {

constexpr OptionUse InfoOptions[] = {{Option::Plugin}};

constexpr OptionUse CookOptions[] = {
    {Option::Plugin},
    {Option::Par, Use::Repeatable},
    {Option::Input, Use::Repeatable},
    {Option::Cooks},
    {Option::Csv},
    {Option::Bits},
    {Option::Output},
    {Option::MaxOutputMb},
    {Option::MaxInputMb},
};

// Unlike in the list for `cook`, the output file is required here and carries its own placeholder
// text.
constexpr OptionUse PlotOptions[] = {
    {Option::Plugin},
    {Option::Par, Use::Repeatable},
    {Option::Input, Use::Repeatable},
    {Option::Steps},
    {Option::Output, Use::Required, "FILE.svg"},
    {Option::Style},
    {Option::MaxOutputMb},
    {Option::MaxInputMb},
};

constexpr OptionUse ValidateOptions[] = {
    {Option::Plugin},
    {Option::Seed},
    {Option::Iterations},
    {Option::Filter},
    {Option::List},
    {Option::OnlyFailed},
    {Option::TimeLimit},
    {Option::MemoryLimit},
    {Option::RequireIsolation},
    {Option::FallbackIsolation},
    {Option::RunCheck},
    {Option::ReportChannel},
    {Option::ActivityRecord},
};

// An option array takes effect only through the row that names it.
constexpr Subcommand Subcommands[] = {
    {"info", "shows what the plug-in declares: its description, parameters and info outputs",
     InfoOptions, runInfo},
    {"cook", "cooks one node K times and prints the output of the last cook", CookOptions, runCook},
    {"plot", "sweeps input 0 from phase 0 to 1 and draws every element's value into an SVG",
     PlotOptions, runPlot},
    {"validate", "runs conformance and robustness checks on the plug-in, each in its own process",
     ValidateOptions, runValidate},
};

} // namespace

std::span<const Subcommand> subcommands() { return Subcommands; }

} // namespace stagra
