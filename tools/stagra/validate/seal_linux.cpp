#include "stagra/validate/seal_linux.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace stagra::validate {

namespace {

// Writes `text` whole to the file at `path`.
bool writeFile(const char* path, const std::string& text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

// Every mount below `path` read-only, in one step (mount_setattr, Linux 5.12).
bool makeReadOnly(const char* path)
{
    struct
    {
        uint64_t set, clear, propagation, userNamespace;
    } attributes{0x00000001 /* MOUNT_ATTR_RDONLY */, 0, 0, 0};
#if defined(SYS_mount_setattr)
    const long number = SYS_mount_setattr;
#else
    const long number = 442; // the same on every architecture's table
#endif
    return syscall(number, AT_FDCWD, path, 0x8000 /* AT_RECURSIVE */, &attributes,
                   sizeof attributes) == 0;
}

bool mountTmpfs(const std::string& path, const std::string& options)
{
    return !path.empty() &&
           mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// Landlock's interface, declared here since the system's headers may predate the parts used.
constexpr uint64_t FsWriteFile = 1u << 1, FsRemoveDir = 1u << 4, FsRemoveFile = 1u << 5,
                   FsMakeChar = 1u << 6, FsMakeDir = 1u << 7, FsMakeReg = 1u << 8,
                   FsMakeSock = 1u << 9, FsMakeFifo = 1u << 10, FsMakeBlock = 1u << 11,
                   FsMakeSym = 1u << 12, FsRefer = 1u << 13, FsTruncate = 1u << 14;
constexpr uint64_t NetBindTcp = 1u << 0, NetConnectTcp = 1u << 1;
constexpr uint64_t ScopeAbstractSocket = 1u << 0, ScopeSignal = 1u << 1;

struct RulesetAttributes
{
    uint64_t handledFs, handledNet, scoped;
};

struct __attribute__((packed)) PathBeneath
{
    uint64_t allowed;
    int32_t parent;
};

long landlockCall(long number, long a, long b, long c) { return syscall(number, a, b, c, 0L); }
constexpr long CreateRuleset = 444, AddRule = 445, RestrictSelf = 446;

// Allows `rights` beneath `path`; false when the rule could not be added.
bool allowBeneath(int ruleset, const char* path, uint64_t rights)
{
    const int folder = open(path, O_PATH | O_CLOEXEC);
    if (folder < 0)
        return false;
    PathBeneath rule{rights, folder};
    const bool added =
        landlockCall(AddRule, ruleset, 1 /* path beneath */, reinterpret_cast<long>(&rule)) == 0;
    close(folder);
    return added;
}

// Writes, removals and creations refused outside the working folder and /dev; from version 3
// truncation too, from version 4 TCP, from version 6 signals and abstract sockets beyond this
// process and what it starts. Returns the version applied, 0 for none.
int applyLandlock(const std::string& workFolder, bool& scoped)
{
    const long version = landlockCall(CreateRuleset, 0, 0, 1 /* the version */);
    if (version < 1)
        return 0;
    uint64_t writes = FsWriteFile | FsRemoveDir | FsRemoveFile | FsMakeChar | FsMakeDir |
                      FsMakeReg | FsMakeSock | FsMakeFifo | FsMakeBlock | FsMakeSym;
    if (version >= 2)
        writes |= FsRefer;
    if (version >= 3)
        writes |= FsTruncate;
    RulesetAttributes attributes{writes, version >= 4 ? NetBindTcp | NetConnectTcp : 0,
                                 version >= 6 ? ScopeAbstractSocket | ScopeSignal : 0};
    const size_t size = version >= 6   ? sizeof attributes
                        : version >= 4 ? offsetof(RulesetAttributes, scoped)
                                       : offsetof(RulesetAttributes, handledNet);
    const long ruleset = landlockCall(CreateRuleset, reinterpret_cast<long>(&attributes),
                                      static_cast<long>(size), 0);
    if (ruleset < 0)
        return 0;
    const int descriptor = static_cast<int>(ruleset);
    const bool applied = allowBeneath(descriptor, workFolder.c_str(), writes) &&
                         allowBeneath(descriptor, "/dev", FsWriteFile | (writes & FsTruncate)) &&
                         landlockCall(RestrictSelf, descriptor, 0, 0) == 0;
    close(descriptor);
    scoped = applied && version >= 6;
    return applied ? static_cast<int>(version) : 0;
}

#if defined(__x86_64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t ThisArchitecture = 0; // no filter where its table is not known here
#endif

// Refuses new sockets (the user's UNIX sockets, whatever the file system shows), io_uring (which
// could open them too), keystrokes pushed into a terminal and, unless allowed, ptrace.
bool applySeccomp(bool allowTrace)
{
    if (ThisArchitecture == 0)
        return false;
    const auto refuse = [](uint32_t error) {
        return sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error);
    };
    const auto refuseCall = [&](std::vector<sock_filter>& program, long number, uint32_t error) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1));
        program.push_back(refuse(error));
    };
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
#if defined(__x86_64__)
    // The x32 numbers reach the same calls by other numbers.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    program.push_back(refuse(ENOSYS));
#endif
    refuseCall(program, SYS_socket, EACCES);
    refuseCall(program, SYS_io_uring_setup, ENOSYS);
    if (!allowTrace)
        refuseCall(program, SYS_ptrace, EPERM);
    // ioctl: the request is the second argument; its low 32 bits are the number.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 5));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1));
    program.push_back(refuse(EPERM));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 0, 1));
    program.push_back(refuse(EPERM));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool startsWithAny(const char* entry, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// A name that ends in _SOCK or _SOCKET (SSH_AUTH_SOCK, PULSE_SOCKET, ...).
bool namesASocket(const char* entry)
{
    const char* equals = std::strchr(entry, '=');
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - entry) : 0;
    const std::string_view name(entry, length);
    return name.ends_with("_SOCK") || name.ends_with("_SOCKET");
}

} // namespace

uint32_t sealNamespaces(const SealPlan& plan)
{
    uint32_t measures = 0;
    if (plan.userNamespace) {
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", plan.uidMap) ||
            !writeFile("/proc/self/gid_map", plan.gidMap))
            return measures;
        measures |= UserNamespace;
    }
    if (setsid() >= 0)
        measures |= OwnSession;
    measures |= NetworkNamespace;
    // Nothing mounted here reaches the validator's namespace, nor the other way.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return measures;
    if (makeReadOnly("/"))
        measures |= ReadOnlyTree;
    // Without a /proc of its own the check would see every process of the machine there.
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0)
        measures |= PidNamespace;
    bool folders =
        mountTmpfs("/run", plan.sharedOptions) && mountTmpfs("/dev/shm", plan.workOptions);
    if (!plan.runtimeFolder.empty()) {
        mkdir(plan.runtimeFolder.c_str(), 0700);
        folders = folders && mountTmpfs(plan.runtimeFolder, plan.runtimeOptions);
    }
    if (folders)
        measures |= PrivateFolders;
    if (mountTmpfs(plan.workFolder, plan.workOptions))
        measures |= FreshFolder;
    return measures;
}

uint32_t sealProcess(const SealPlan& plan, int& landlockVersion)
{
    uint32_t measures = 0;
    const rlimit memory{plan.memoryLimit, plan.memoryLimit};
    if (plan.memoryLimit != RLIM_INFINITY && setrlimit(RLIMIT_AS, &memory) == 0)
        measures |= MemoryLimit;
    // The soft limit sends SIGXCPU, which names the limit; the hard one a second later, SIGKILL.
    const rlimit cpu{plan.cpuSeconds, plan.cpuSeconds + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) == 0)
        measures |= CpuLimit;
    // Groups, then the group, then the user: each step needs the privilege the next one drops.
    if (plan.dropToNobody) {
        if (setgroups(0, nullptr) != 0 || setgid(NobodyGroup) != 0 || setuid(NobodyUser) != 0)
            _exit(125); // never run a plug-in as root
        measures |= OtherUser;
        // A change of user clears the signal that ends this process with the validator.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        measures |= NoNewPrivileges;
    bool scoped = false;
    landlockVersion =
        (measures & NoNewPrivileges) != 0 ? applyLandlock(plan.workFolder, scoped) : 0;
    if (landlockVersion > 0)
        measures |= Landlock | (scoped ? LandlockScope : 0);
    if ((measures & NoNewPrivileges) != 0 && applySeccomp(plan.allowTrace))
        measures |= SocketFilter | (plan.allowTrace ? 0 : TraceFilter);
    if (chdir(plan.workFolder.c_str()) != 0)
        measures &= ~FreshFolder;
    return measures;
}

std::vector<std::string> sealedEnvironment(const SealPlan& plan)
{
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (namesASocket(*entry) ||
            startsWithAny(*entry,
                          {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=",
                           "DBUS_SESSION_BUS_ADDRESS=", "DBUS_SYSTEM_BUS_ADDRESS=",
                           "SSH_AGENT_PID=", "GPG_AGENT_INFO=", "DOCKER_HOST=", "CONTAINER_HOST=",
                           "PULSE_SERVER=", "XDG_RUNTIME_DIR=", "TMPDIR=", "TMP=", "TEMP="}))
            continue;
        kept.emplace_back(*entry);
    }
    kept.push_back("TMPDIR=" + plan.workFolder);
    if (!plan.runtimeFolder.empty())
        kept.push_back("XDG_RUNTIME_DIR=" + plan.runtimeFolder);
    return kept;
}

} // namespace stagra::validate
