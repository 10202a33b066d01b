// The channel on which a check's process reports to the validator: a descriptor of its own (not
// standard output or error), and on it only lines that begin with a token made fresh for the run.
// The token reaches the child on its standard input, which the child reads to its end before it
// loads the plug-in, so plug-in code finds no copy of it on a command line or in the environment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace stagra::validate {

// A token no earlier run could have left behind: 32 hex digits from the system's random source.
std::string freshToken();

// What a child reported, read back by the validator.
struct ChildReport
{
    std::optional<std::string> failure; // the check's own finding
    bool passed = false;                // the check reported it ran to its end and found nothing
    std::map<std::string, uint64_t> measures;
    size_t foreignLines = 0; // lines on the channel without the token: written by someone else
};

ChildReport readReport(std::string_view channel, std::string_view token);

// The child's side. Takes the token from standard input and the channel by its number; false
// when either is missing.
bool openReportChannel(uint64_t inherited);

// A figure for the validator to judge, such as the heap in use.
void reportMeasure(std::string_view name, uint64_t value);

// The last message: a pass when `failure` is empty.
void reportVerdict(const std::string& failure);

} // namespace stagra::validate
