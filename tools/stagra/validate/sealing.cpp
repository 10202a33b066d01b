#include "stagra/validate/sealing.h"

namespace stagra::validate {

namespace {

#if defined(_WIN32)
constexpr uint32_t Full = JobLimits | MemoryLimit;
#else
constexpr uint32_t Full = OwnSession | PidNamespace | NetworkNamespace | ReadOnlyTree |
                          PrivateFolders | FreshFolder | NoNewPrivileges | SocketFilter |
                          MemoryLimit | CpuLimit;
#endif

bool has(const SealOutcome& outcome, uint32_t measures)
{
    return (outcome.measures & measures) == measures;
}

std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

} // namespace

bool underSanitizers()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool underThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool fullySealed(const SealOutcome& outcome) { return has(outcome, Full); }

std::vector<std::string> describeIsolation(const SealOutcome& outcome, const SealRequest& request)
{
    std::vector<std::string> lines;
    const std::string limits =
        "memory " + megabytes(request.memoryLimitBytes) +
        (underSanitizers() ? " (resident, watched: the sanitizers reserve address space)" : "") +
        (has(outcome, CpuLimit) ? ", CPU time in proportion to the time limit" : "");
#if defined(_WIN32)
    lines.push_back(has(outcome, JobLimits)
                        ? "isolation: each check in a job object that ends what it starts, with " +
                              limits + " and a process-count limit (Wine does not enforce them)"
                        : "isolation: none; Windows refused a job object, so a check's processes "
                          "could outlive it");
    lines.push_back("not sealed on Windows: a check runs as this user and can reach its files, "
                    "processes and the network");
#else
    std::string sealed;
    const auto add = [&sealed](bool got, const std::string& what) {
        if (got)
            sealed += (sealed.empty() ? "" : ", ") + what;
    };
    const bool namespaces = has(outcome, PidNamespace | NetworkNamespace | ReadOnlyTree);
    add(has(outcome, PidNamespace), "a PID namespace");
    add(has(outcome, NetworkNamespace), "no network");
    add(has(outcome, ReadOnlyTree), "the tree read-only");
    add(has(outcome, PrivateFolders), "private /tmp, /run and /dev/shm");
    add(has(outcome, FreshFolder), "a fresh working folder");
    add(has(outcome, UserNamespace), "in a user namespace");
    add(has(outcome, OtherUser), "as user nobody");
    add(has(outcome, OwnSession), "no terminal");
    add(has(outcome, SocketFilter), "no new sockets");
    add(has(outcome, TraceFilter), "no ptrace");
    add(has(outcome, Landlock),
        "Landlock " + std::to_string(outcome.landlockVersion) + " on writes" +
            (has(outcome, LandlockScope) ? ", signals and abstract sockets" : ""));
    add(has(outcome, MemoryLimit), limits);
    if (namespaces)
        lines.push_back("isolation: full; each check " + sealed);
    else
        lines.push_back(std::string("isolation: FALLBACK (") +
                        (outcome.forced ? "asked for" : "the kernel refused namespaces") +
                        "); each check " + (sealed.empty() ? "in a process of its own" : sealed));
    std::string open;
    const auto reach = [&open](bool reachable, const std::string& what) {
        if (reachable)
            open += (open.empty() ? "" : "; ") + what;
    };
    const bool otherUser = has(outcome, OtherUser) || has(outcome, UserNamespace);
    reach(!has(outcome, PidNamespace) && !has(outcome, LandlockScope) && !otherUser,
          "the checks could signal this user's processes, the validator among them");
    reach(!has(outcome, PidNamespace) && !has(outcome, TraceFilter) && !has(outcome, Landlock) &&
              !has(outcome, OtherUser),
          "they could trace this user's processes");
    reach(!has(outcome, PidNamespace), "they could leave processes that the validator must find");
    reach(!has(outcome, NetworkNamespace) && !has(outcome, SocketFilter),
          "they could use the network and local sockets");
    reach(!has(outcome, ReadOnlyTree),
          has(outcome, Landlock)
              ? std::string("the checks could change files: Landlock refuses writes outside "
                            "their folder but not changes of mode, owner or times") +
                    (outcome.landlockVersion < 3 ? ", nor truncation" : "")
              : "the checks could change files");
    if (!open.empty())
        lines.push_back("not sealed: " + open);
#endif
    return lines;
}

} // namespace stagra::validate
