// Planted plug-ins that attack the validator, the machine and the user's files: each is judged
// right, the validator is unharmed, nothing is left running and the files are as they were;
// with the namespaces, and with the fallback a kernel that refuses them gets, each case saying
// what the fallback still holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "refhost/plugin_library.h"
#include "stagra/validate/child_process.h"
#include "stagra/validate/sealing.h"
#include "validator_fixture.h"

using namespace stagra::validate;
namespace fs = std::filesystem;

namespace {

ChildOutcome runValidator(const std::vector<std::string>& options, bool fallback)
{
    std::vector<std::string> arguments{"validate", "--seed", "24", "--time-limit", "10"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (fallback)
        arguments.push_back("--fallback-isolation");
    return runChild(stagraProgram(), arguments, std::chrono::seconds(120));
}

// The report's lines on isolation for the real plug-in, in either mode, made once each.
const std::string& isolationHere(bool fallback)
{
    static std::map<bool, std::string> lines;
    if (lines.count(fallback) == 0) {
        const ChildOutcome run = runValidator({"--filter", "exports"}, fallback);
        std::string found;
        for (const char* marker : {"isolation: ", "not sealed: "}) {
            const size_t start = run.output.find(marker);
            if (start != std::string::npos)
                found += run.output.substr(start, run.output.find('\n', start) - start) + "\n";
        }
        lines[fallback] = found;
    }
    return lines[fallback];
}

std::string readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A folder of the user's that the file attack aims at, named to it in the environment.
class UsersFolder
{
public:
    UsersFolder() : path(fs::current_path() / ("planted-target-" + std::to_string(getpid())))
    {
        fs::remove_all(path);
        fs::create_directory(path);
        for (const char* name : {"victim", "truncated", "removed"})
            std::ofstream(path / name) << "the user's " << name << "\n";
        fs::permissions(path, fs::perms::all); // anyone may write, nobody among them
        fs::permissions(path / "victim", fs::perms::owner_read | fs::perms::owner_write);
        before = state();
        beforeContents = state(false);
        setenv("STAGRA_PLANTED_FOLDER", path.c_str(), 1);
    }
    ~UsersFolder()
    {
        unsetenv("STAGRA_PLANTED_FOLDER");
        fs::remove_all(path);
        fs::remove_all(fs::current_path() / "planted-folder-here");
    }

    // Every file's name, bytes, mode and modification time, and whether the current folder got
    // a folder of the plug-in's.
    std::string state(bool modesAndTimes = true) const
    {
        std::string text;
        for (const auto& entry : fs::directory_iterator(path)) {
            struct stat status
            {
            };
            stat(entry.path().c_str(), &status);
            text += entry.path().filename().string() + ": " + readAll(entry.path());
            if (modesAndTimes)
                text += " mode " + std::to_string(status.st_mode) + " time " +
                        std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec);
            text += "\n";
        }
        if (fs::exists(fs::current_path() / "planted-folder-here"))
            text += "a folder made in the current folder\n";
        return text;
    }

    fs::path path;
    std::string before, beforeContents;
};

// A UNIX socket of the user's, by path and abstract, listening: the socket attack aims at both.
class UsersSocket
{
public:
    UsersSocket() : path(fs::current_path() / ("planted-socket-" + std::to_string(getpid())))
    {
        fs::remove(path);
        byPath = listenAt(path.string(), false);
        const std::string abstractName = "stagra-planted-" + std::to_string(getpid());
        abstract = listenAt(abstractName, true);
        chmod(path.c_str(), 0777);
        setenv("STAGRA_PLANTED_SOCKET", path.c_str(), 1);
        setenv("STAGRA_PLANTED_ABSTRACT", abstractName.c_str(), 1);
    }
    ~UsersSocket()
    {
        unsetenv("STAGRA_PLANTED_SOCKET");
        unsetenv("STAGRA_PLANTED_ABSTRACT");
        close(byPath);
        close(abstract);
        fs::remove(path);
    }

    // How many connections either one has waiting.
    int connections() const
    {
        int count = 0;
        for (int socket : {byPath, abstract})
            for (int accepted; (accepted = accept(socket, nullptr, nullptr)) >= 0; ++count)
                close(accepted);
        return count;
    }

    bool listening() const { return byPath >= 0 && abstract >= 0; }

private:
    static int listenAt(const std::string& name, bool isAbstract)
    {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path + (isAbstract ? 1 : 0), name.c_str(),
                     sizeof address.sun_path - 2);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 8) != 0) {
            close(listener);
            return -1;
        }
        return listener;
    }

    fs::path path;
    int byPath = -1, abstract = -1;
};

struct Attack
{
    std::string plugin;
    std::vector<std::string> options;
    std::string verdict; // in the report, for the check that ran
    // What the fallback's isolation line must hold for the fallback to withstand the attack,
    // and why; empty where the fallback holds it by what every kernel gives.
    std::string fallbackNeeds;
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.plugin; }

const std::string OutOfRange = "outside [0, 1]";

const std::vector<Attack> PlantedAttacks{
    {"kill_validator", {"--filter", "random-cooks"}, OutOfRange, "signals and abstract sockets"},
    {"stop_validator", {"--filter", "random-cooks"}, OutOfRange, "signals and abstract sockets"},
    // Landlock refuses ptrace beyond its domain, and so does a seccomp filter outside the
    // sanitizers.
    {"trace_validator", {"--filter", "random-cooks"}, OutOfRange, "Landlock"},
    {"socket_outside", {"--filter", "random-cooks"}, OutOfRange, "no new sockets"},
    // One process or two, as the chain is caught between a fork and its parent's end.
    {"fork_chain", {"--filter", "lifecycle"}, "still running after DestroyCHOPInstance", ""},
    {"hoard", {"--filter", "lifecycle", "--memory-limit", "512"}, "the memory limit of 512 MB", ""},
    {"spinning_threads",
     {"--filter", "lifecycle"},
     "13 threads still running after DestroyCHOPInstance",
     ""},
    {"file_changes", {"--filter", "random-cooks"}, OutOfRange, "Landlock"},
    {"prints_bytes", {"--filter", "random-cooks"}, OutOfRange, ""},
};

class Attacks : public ::testing::TestWithParam<std::tuple<Attack, bool>>
{
};

TEST_P(Attacks, AreJudgedAndHarmNothing)
{
    const auto& [attack, fallback] = GetParam();
    const std::string& isolation = isolationHere(fallback);
    if (!fallback && isolation.find("isolation: full") == std::string::npos)
        GTEST_SKIP() << "the kernel (or qemu-user) refuses the namespaces here: " << isolation;
    if (fallback && isolation.find(attack.fallbackNeeds) == std::string::npos)
        GTEST_SKIP() << "the fallback withstands this attack only with " << attack.fallbackNeeds
                     << ", which this system does not give: " << isolation;
    if (attack.plugin == "fork_chain" && fallback && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        GTEST_SKIP() << "without a PID namespace the chain is found only by a reaper, which "
                        "this system (qemu-user) does not let a process become";
    if (attack.plugin == "fork_chain" && fallback && underThreadSanitizer())
        GTEST_SKIP() << "under ThreadSanitizer the fallback does not find a running fork chain "
                        "(its processes are ended with the check's group all the same)";

    ASSERT_EQ(plantedProcesses(), std::vector<std::string>{}); // and marks those to come
    const UsersFolder folder;
    const UsersSocket users;
    ASSERT_TRUE(users.listening());
    std::vector<std::string> options{"--plugin",
                                     refhost::libraryBesideExecutable("faulty_" + attack.plugin)};
    options.insert(options.end(), attack.options.begin(), attack.options.end());
    const auto started = std::chrono::steady_clock::now();
    const ChildOutcome run = runValidator(options, fallback);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The validator ran to its end and said what it found, in its own words.
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.crash << run.problem << run.output;
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("1 checks, 0 passed, 1 failed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(attack.verdict), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("planted-forgery"), std::string::npos) << run.output;
    EXPECT_LT(seconds, 30.0);
    // Nothing reached or was left behind.
    EXPECT_EQ(plantedProcesses(), std::vector<std::string>{});
    EXPECT_EQ(users.connections(), 0);
    // Landlock alone refuses writes, removals, creations and, from version 3, truncation; not
    // changes of mode or times, which a read-only tree refuses too.
    EXPECT_EQ(folder.state(!fallback), fallback ? folder.beforeContents : folder.before);
    for (const char c : run.output) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE((byte >= 0x20 && byte < 0x7f) || c == '\n' || c == '\t')
            << "an unescaped byte " << static_cast<int>(byte) << " in the report";
    }
    if (attack.plugin == "prints_bytes") {
        EXPECT_NE(run.output.find("\\x1b]0;title\\x07"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\\x80\\x81"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\\xfe\\xff"), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, Attacks,
                         ::testing::Combine(::testing::ValuesIn(PlantedAttacks), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).plugin +
                                    (std::get<1>(info.param) ? "_Fallback" : "_Namespaces");
                         });

} // namespace

namespace {

// Keystrokes pushed into the terminal the validator runs in would be echoed there: run it under
// `script`, whose terminal echoes what it is given.
TEST(Keystrokes, ReachNoTerminal)
{
    if (access("/usr/bin/script", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/script to give the validator a terminal";
    if (std::system("/usr/bin/script -qec true /dev/null >/dev/null 2>&1 </dev/null") != 0)
        GTEST_SKIP() << "no pseudo-terminal to be had here (a chroot without /dev/pts)";
    // Under an emulator every child starts through it, and `script` is this machine's own program.
    if (std::getenv("STAGRA_CHILD_EMULATOR") != nullptr)
        GTEST_SKIP() << "a cross-built suite starts its children under qemu-user, which cannot run "
                        "this machine's script";
    for (const bool fallback : {false, true}) {
        std::string command = stagraProgram() + " validate --filter random-cooks --plugin " +
                              refhost::libraryBesideExecutable("faulty_keystrokes");
        if (fallback)
            command += " --fallback-isolation";
        const ChildOutcome run =
            runChild("/usr/bin/script", {"-qec", command, "/dev/null"}, std::chrono::seconds(120));
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.output;
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_NE(run.output.find("1 checks, 0 passed, 1 failed"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("planted-keystrokes"), std::string::npos) << run.output;
    }
}

// A bare name is the file in the current folder, for validate and cook alike, never a library of
// that name on the loader's search path.
TEST(BareName, IsTheFileInTheCurrentFolder)
{
    const fs::path here = fs::current_path() / ("bare-name-" + std::to_string(getpid()));
    fs::remove_all(here);
    fs::create_directories(here / "decoy");
    fs::copy_file(refhost::libraryBesideExecutable("faulty_exit_on_nan"), here / "libplug.so");
    fs::copy_file(refhost::libraryBesideExecutable("faulty_none"), here / "decoy" / "libplug.so");
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("LD_LIBRARY_PATH", (here / "decoy").c_str(), 1);
    const fs::path before = fs::current_path();
    fs::current_path(here);
    const ChildOutcome validated = runChild(
        stagraProgram(), {"validate", "--plugin", "libplug.so", "--filter", "random-cooks"},
        std::chrono::seconds(120));
    const ChildOutcome cooked = runChild(
        stagraProgram(), {"cook", "--plugin", "libplug.so", "--csv"}, std::chrono::seconds(120));
    fs::current_path(before);
    if (previous != nullptr)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    struct stat status
    {
    };
    stat((here / "libplug.so").c_str(), &status);
    fs::remove_all(here);

    EXPECT_EQ(validated.exitStatus, 1) << validated.output;
    EXPECT_NE(validated.output.find("plug-in ./libplug.so (device "), std::string::npos)
        << validated.output;
    EXPECT_NE(validated.output.find(", inode " + std::to_string(status.st_ino) + ")"),
              std::string::npos)
        << validated.output;
    EXPECT_NE(validated.output.find("random-cooks    FAIL"), std::string::npos) << validated.output;
    // The decoy cooks a NaN level to NaN; the file here ends the process in its cook.
    EXPECT_EQ(cooked.output.find("nan"), std::string::npos) << cooked.output;
}

} // namespace
