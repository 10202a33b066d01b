// Whether an allocation that fails inside the plug-in reaches a host built with MSVC as that
// runtime's own std::bad_alloc, caught by its type.
#pragma once

namespace test_host {

// Loads LIBRARY, makes its allocations fail and creates an object; 0 when the failure arrives
// as std::bad_alloc and the library works again once its allocations succeed.
int checkAllocationFailure(const char* library);

} // namespace test_host
