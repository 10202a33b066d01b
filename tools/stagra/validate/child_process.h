// Running one program as a child process with a time limit, in a process group (a job object on
// Windows) of its own that is ended with it, draining everything it prints as it runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "stagra/validate/sealing.h"

namespace stagra::validate {

// How a child process ended and what the validator read of it.
struct ChildOutcome
{
    enum class Ending { Exited, Crashed, TimedOut, NotStarted };

    Ending ending = Ending::NotStarted;
    int exitStatus = 0;     // Exited: the status the child returned
    std::string crash;      // Crashed: the signal or exception that ended it, by name
    std::string output;     // standard output and error, interleaved: their start and end
    size_t outputBytes = 0; // how much the child printed in all
    std::string report;     // what arrived on the report channel
    std::string activity;   // what the child's activity record said at its end
    std::string problem;    // NotStarted: why the system could not start it
    // A check's: how it was sealed, and what the validator saw of it as it ran.
    SealOutcome seal;
    bool overMemoryLimit = false; // its resident memory passed the limit, so it was ended
    int mostThreads = 0;          // the most threads seen in it at once
    bool movedLate = false;       // its activity record changed in the second half of its time
};

// What a check's child is given besides its arguments: the token for its standard input, a
// report channel and an activity record, whose numbers are added to its arguments as
// `--report-channel N --activity-record M`.
struct CheckChannels
{
    std::string token;
    SealRequest seal;
};

// The path by which a check's process loads the plug-in: the descriptor the validator opened,
// where it passes one, or the path itself.
std::string pluginInChild(const SealRequest& seal, const std::string& path);

// Runs `program` with `arguments` and waits for it to exit, at most `timeLimit`; a child still
// running then is killed. Either way every process it started is ended before this returns,
// those that left its group among them (on Linux in its PID namespace, or found as this process
// is their reaper; on Windows a job object holds them). A plain child inherits the environment
// and the working folder and its standard input is at its end; a check's child is sealed as
// `channels->seal` asks, and its standard input holds the token.
ChildOutcome runChild(const std::string& program, std::vector<std::string> arguments,
                      std::chrono::milliseconds timeLimit, const CheckChannels* channels = nullptr);

} // namespace stagra::validate
