// The one kind of failure the reference host reports: a message for the person running it.
#pragma once

#include <stdexcept>

namespace refhost {

class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace refhost
