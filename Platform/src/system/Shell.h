// The Windows command-line splitting that ShellExecuteA uses for its parameters.
#pragma once

#include <string>
#include <vector>

namespace plat {

std::vector<std::string> SplitCommandLine(const char* text);

}  // namespace plat
