#include "stagra/validate/child_check.h"

#include <algorithm>
#include <cstdio>

#include "refhost/host_error.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/platform.h"
#include "stagra/validate/report_channel.h"

namespace stagra::validate {

namespace {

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
    const std::string failure = runCheck(name, settings);
    reportVerdict(failure);
    return failure.empty() ? 0 : 1;
}

} // namespace stagra::validate
