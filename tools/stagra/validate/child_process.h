// Running one program as a child process with a time limit, capturing everything it prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace stagra::validate {

// How a child process ended, and what it wrote to its standard output and error (interleaved).
struct ChildOutcome
{
    enum class Ending { Exited, Crashed, TimedOut, NotStarted };

    Ending ending = Ending::NotStarted;
    int exitStatus = 0;  // Exited: the status the child returned
    std::string crash;   // Crashed: the signal or exception that ended it, by name
    std::string output;  // standard output and error as captured
    std::string problem; // NotStarted: why the system could not start it
};

// Runs `program` with `arguments` and waits at most `timeLimit` for it; a child still running
// then is killed. The child inherits the environment and the working folder.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeLimit);

} // namespace stagra::validate
