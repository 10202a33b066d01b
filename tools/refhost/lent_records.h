// The records the reference host lends a plug-in to fill, as a real host lends them: not zeroed.
// A host reuses its memory, so a record holds whatever was there before the call. Each is filled
// here with values no plug-in writes (each valid for its field's type: a flag holds true or
// false, never another byte), so that a field the plug-in should write and does not shows up in
// every test, not only in one made to look for it.
#pragma once

#include "host/CHOP_CPlusPlusBase.h"

namespace refhost {

// The rate the host gives every output: the host's to set, which a plug-in never writes.
inline constexpr double HostSampleRate = 60.0;

// A count or index that no plug-in states.
inline constexpr int32_t Unwritten = -0x2A2A2A2A;

// Every flag the opposite of what the plug-in is asked for, the match index out of range.
inline CookPolicy lentCookPolicy() { return CookPolicy{true, false, true, Unwritten}; }

inline OutputShape lentOutputShape()
{
    return OutputShape{Unwritten, Unwritten, 0xA5A5A5A5u, HostSampleRate};
}

inline InfoTableSize lentInfoTableSize() { return InfoTableSize{Unwritten, Unwritten, true}; }

// The texts are the host's own objects; the numbers are unwritten.
inline PluginDescription lentPluginDescription(HostString* type, HostString* label,
                                               HostString* icon, HostString* author,
                                               HostString* contact)
{
    return PluginDescription{Unwritten, type, label, icon, Unwritten, Unwritten, author, contact};
}

} // namespace refhost
