// The two kinds of failure the command reports, told apart by their exit status.
#pragma once

#include <stdexcept>

namespace stagra {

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

} // namespace stagra
