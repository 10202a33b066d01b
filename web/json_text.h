// The declared parameters as JSON, for the page's script to build its controls from.
#pragma once

#include <string>
#include <vector>

#include "refhost/parameter_page.h"

namespace web {

std::string parametersJson(const std::vector<refhost::DeclaredParameter>& parameters);

} // namespace web
