#include "stagra/validate/child_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "refhost/host_error.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/platform.h"
#include "stagra/validate/report_channel.h"
#include "stagra/validate/sealing.h"
#include "text/counts.h"

namespace stagra::validate {

namespace {

// The threads this process had before it loaded the plug-in (a sanitizer's among them).
int threadsBefore = 0;

// Tells the validator that an allocation failed, which under its memory limit it names; then
// fails as an allocation does.
void onAllocationRefused()
{
    std::set_new_handler(nullptr);
    reportMeasure("allocation-refused", 1);
    throw std::bad_alloc();
}

std::string runCheck(const std::string& name, const CheckSettings& settings)
{
    const std::vector<Check>& checks = allChecks();
    const auto check =
        std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return name == c.name; });
    if (check == checks.end())
        return "no check is named '" + name + "'";
    try {
        check->run(settings);
    } catch (const CheckFailure& fault) {
        return fault.what();
    } catch (const refhost::HostError& refusal) {
        return refusal.what(); // a library the host cannot load or a node it cannot make
    } catch (const std::exception& error) {
        return std::string("an exception escaped: ") + error.what();
    } catch (...) {
        return "an exception of unknown type escaped";
    }
    return {};
}

} // namespace

int runCheckInChild(const std::string& name, const CheckSettings& settings, uint64_t reportChannel,
                    std::optional<uint64_t> activityRecord)
{
    platform::endCrashesPlainly();
    if (activityRecord)
        attachActivityRecord(*activityRecord);
    if (!openReportChannel(reportChannel)) {
        std::fputs("stagra: the process of a check got no token or report channel\n", stderr);
        return 2;
    }
    platform::adoptOrphans();
    // ThreadSanitizer starts a thread of its own with the first thread a process starts: start
    // one first, so that its thread is counted as this process's before the plug-in is loaded.
    // (Only there: under qemu-user 7.2 joining a thread that ends at once was seen to spin.)
    if (underThreadSanitizer())
        std::thread([] {}).join();
    threadsBefore = platform::threadsRunning();
    std::set_new_handler(onAllocationRefused);
    const std::string failure = runCheck(name, settings);
    // The most threads of its own it ran at once: those before, the one started above, and the
    // check's workers.
    reportMeasure("own-threads", static_cast<uint64_t>(threadsBefore - 1 + ownThreadsUsed() +
                                                       (underThreadSanitizer() ? 1 : 0)));
    reportVerdict(failure);
    return failure.empty() ? 0 : 1;
}

void failWhenLeftRunning()
{
    if (threadsBefore == 0)
        return; // not a check's process
    // A thread just joined may take a moment to leave the system's list, while a process that
    // keeps moving on (a fork chain) may slip past one look: threads are looked at until none is
    // left, processes at least five times.
    int threads = 0, processes = 0;
    for (int look = 0; look < 20; ++look) {
        threads = platform::threadsRunning() - threadsBefore;
        processes = std::max(processes, platform::processesStarted());
        if (threads <= 0 && look >= 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (threads <= 0 && processes <= 0)
        return;
    std::string left;
    if (threads > 0)
        left = text::counted(threads, "thread");
    if (processes > 0)
        left += (left.empty() ? "" : " and ") + std::to_string(processes) +
                (processes == 1 ? " process" : " processes");
    reportVerdict(left + " still running after DestroyCHOPInstance (a plug-in's objects must "
                         "leave nothing running)");
    std::_Exit(1);
}

} // namespace stagra::validate
