// The process of one check, as the validator starts it: it takes its token and report channel,
// runs the check, and reports the verdict on the channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stagra/validate/check.h"

namespace stagra::validate {

// Returns the process's exit status: 0 when the check passed, 1 when it failed, 2 when it got no
// token or no channel.
int runCheckInChild(const std::string& name, const CheckSettings& settings, uint64_t reportChannel,
                    std::optional<uint64_t> activityRecord);

// Called once a library's objects are all destroyed, before it is unloaded: a thread or process the
// plug-in left running fails the check, named, and ends this process.
void failWhenLeftRunning();

} // namespace stagra::validate
