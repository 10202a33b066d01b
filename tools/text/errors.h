// The two kinds of failure the command and the validator report, told apart by their exit status,
// and the one line that reports either.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "text/quoting.h"

namespace text {

// The command line asks for something that does not exist or is malformed: exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Anything else that stops the command (a plug-in, a file, a limit): exit status 1.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "PROGRAM: MESSAGE", on one line whatever the message holds.
inline std::string errorLine(std::string_view program, std::string_view message)
{
    return std::string(program) + ": " + printable(message) + "\n";
}

} // namespace text
