// A named check of a plug-in library, run in a process of its own.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace stagra::validate {

// What a check is given: the library to load, how hard to try and where its randomness starts.
struct CheckSettings
{
    std::string pluginPath;
    uint64_t seed = 0;
    int32_t iterations = 0;
};

// Thrown by a check that found a fault; the message says what, in one line.
class CheckFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& fault) { throw CheckFailure(fault); }

struct Check
{
    const char* name;
    const char* description;
    // Returns normally when the plug-in passes; throws CheckFailure, or crashes, when not.
    void (*run)(const CheckSettings& settings);
    // For a check whose verdict the validator reaches itself from the figures the check's process
    // reports: the fault those figures show, or empty.
    std::string (*judge)(const std::map<std::string, uint64_t>& measures) = nullptr;
};

// Every check, in the order they run and are listed.
const std::vector<Check>& allChecks();

// The checks themselves, one file each.
void checkExports(const CheckSettings& settings);
void checkDescription(const CheckSettings& settings);
void checkLifecycle(const CheckSettings& settings);
void checkParameters(const CheckSettings& settings);
void checkRandomCooks(const CheckSettings& settings);
void checkGuardedOutput(const CheckSettings& settings);
void checkDeterminism(const CheckSettings& settings);
void checkIsolation(const CheckSettings& settings);
void checkMemory(const CheckSettings& settings);
std::string judgeMemory(const std::map<std::string, uint64_t>& measures);

} // namespace stagra::validate
