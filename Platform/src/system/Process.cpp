// What the process entry hands over: the arguments, kept for the layer's own use.
#include <string>
#include <vector>

namespace plat {

namespace {
std::vector<std::string> g_args;
}

void SetProcessArguments(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
}

const std::vector<std::string>& ProcessArguments() { return g_args; }

}  // namespace plat
