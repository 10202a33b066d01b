// The steps that seal a check's process on Linux, taken in the child between its start and the
// moment it runs the check's program. Everything they need is made beforehand in a SealPlan, so
// that the child makes no allocation of its own.
#pragma once

#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include "stagra/validate/sealing.h"

namespace stagra::validate {

struct SealPlan
{
    bool userNamespace = false; // as a user; root takes the other namespaces without one
    bool dropToNobody = false;  // as root
    bool allowTrace = false;    // under the sanitizers: LeakSanitizer traces its own threads
    std::string uidMap, gidMap; // the user's own ids, mapped to themselves
    std::string workFolder;     // the check's working folder, its only writable place
    std::string runtimeFolder;  // $XDG_RUNTIME_DIR, to be made private too; may be empty
    std::string workOptions, sharedOptions, runtimeOptions; // of the tmpfs mounts
    rlim_t memoryLimit = RLIM_INFINITY;                     // RLIMIT_AS; infinity: none
    rlim_t cpuSeconds = RLIM_INFINITY;
};

// The user that checks run as when the validator runs as root.
inline constexpr uid_t NobodyUser = 65534;
inline constexpr gid_t NobodyGroup = 65534;

// The first process of the new namespaces: its own user ids, a session of its own, the tree
// read-only, a /proc of its PID namespace, private folders. Returns the measures it got.
uint32_t sealNamespaces(const SealPlan& plan);

// The process that runs the check: limits, an unprivileged user, no new privileges, Landlock
// and seccomp, the working folder. Returns the measures it got.
uint32_t sealProcess(const SealPlan& plan, int& landlockVersion);

// The validator's environment without what leads to the user's sockets and agents (an SSH or GPG
// agent, a display, a session bus, a container daemon), the temporary folders pointed at the
// check's own. As KEY=VALUE texts.
std::vector<std::string> sealedEnvironment(const SealPlan& plan);

} // namespace stagra::validate
