// What the validator's suites share: the command they run, and the processes planted plug-ins
// leave behind.
#pragma once

#include <string>
#include <vector>

#include "refhost/plugin_library.h"

#if !defined(_WIN32)
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#endif

// The command beside this suite; the validator runs each check in a new process of it.
inline std::string stagraProgram()
{
    const std::string self = refhost::executablePath();
#if defined(_WIN32)
    const char* name = "stagra.exe";
#else
    const char* name = "stagra";
#endif
    return self.substr(0, self.find_last_of("/\\") + 1) + name;
}

#if !defined(_WIN32)
// The live processes a planted plug-in started under this suite: each names itself "planted-..."
// and inherits the mark this suite puts in its environment, so that suites running at the same
// time do not see each other's. Zombies are left out: on these machines the first process does
// not reap orphans.
inline std::vector<std::string> plantedProcesses()
{
    static const std::string mark = [] {
        const std::string text = "STAGRA_PLANTED_MARK=" + std::to_string(getpid());
        setenv("STAGRA_PLANTED_MARK", text.c_str() + text.find('=') + 1, 1);
        return text;
    }();
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        if (name.rfind("planted-", 0) != 0 || line[close + 2] == 'Z')
            continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        const std::string variables((std::istreambuf_iterator<char>(environment)),
                                    std::istreambuf_iterator<char>());
        if (variables.find(std::string(1, '\0') + mark + '\0') != std::string::npos ||
            variables.rfind(mark + '\0', 0) == 0)
            found.push_back(entry.path().filename().string() + " " + name);
    }
    return found;
}
#endif
