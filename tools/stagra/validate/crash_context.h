// What a check's process was doing when it crashed: the check names its current step, and a
// crash prints that step on its way down, so the report can say which cook brought it down.
#pragma once

#include <string_view>

namespace stagra::validate {

// The line printed before a crash's own report; the validator looks for it.
inline constexpr std::string_view ActivityMarker = "stagra-check: while ";

// Makes a crash (an invalid access, an arithmetic fault, an illegal instruction or an abort)
// print the current activity first. Handlers installed before it, a sanitizer's among them,
// still run after it.
void reportActivityOnCrash();

// Replaces the current activity; kept to its first few hundred bytes. Called from one thread.
void setActivity(std::string_view activity);

} // namespace stagra::validate
