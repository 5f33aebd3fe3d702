// The process entry: builds the command line as Windows hands it to WinMain (the arguments
// after the program name, separated by spaces, in the system's code page) and calls it.
#include <string>

#include "Platform/Encoding.h"
#include "Platform/WinTypes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);

namespace plat {
void SetProcessArguments(int argc, char** argv);
}

int main(int argc, char** argv) {
    plat::SetProcessArguments(argc, argv);
    std::string cmd;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmd += ' ';
        cmd += argv[i];
    }
    std::string cp = plat::Utf8ToCp932(cmd);
    static int instanceTag;
    return WinMain(reinterpret_cast<HINSTANCE>(&instanceTag), nullptr, cp.data(), 1 /*SW_SHOWNORMAL*/);
}
