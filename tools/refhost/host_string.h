// The reference host's text value: it copies what the plug-in sets, so nothing the plug-in lends
// is read after the call.
#pragma once

#include <string>

#include "host/host_objects.h"

namespace refhost {

class HostText final : public HostString
{
public:
    bool SetText(const char* text) override
    {
        value = text != nullptr ? text : "";
        ++setCount;
        return true;
    }

    std::string value;
    int setCount = 0;
};

} // namespace refhost
