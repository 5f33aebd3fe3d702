// Starting the settings program from the current directory, whatever its length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Src/winmain.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(SettingsProgram, AMissingProgramIsLoggedAndReported) {
    TempDir dir;
    EXPECT_EQ(StartSettingsProgram(nullptr, "sysconfig.exe"), 0);
    std::string log = dir.Read("ERRORLOG.TXT");
    EXPECT_NE(log.find("sysconfig.exe"), std::string::npos) << log;
    // The entry ends its line, so that another one would start on a new line.
    EXPECT_EQ(log.back(), '\n');
}

TEST(SettingsProgram, StartsFromAFolderLongerThanAPath) {
    TempDir dir;
    fs::path deep = dir.path();
    // Three names of 120 characters exceed 300 in total, yet each stays below the usual limit of
    // 255 for a single name.
    for (int i = 0; i < 3; ++i) deep /= std::string(120, 'd');
    fs::create_directories(deep);
    fs::current_path(deep);
    ASSERT_GT(deep.string().size(), 300u);
    {
        // The inner block closes the file before it is started; a script still open for writing
        // may be incomplete or refused as busy.
        std::ofstream s(deep / "sysconfig");
        s << "#!/bin/sh\necho \"$@\" > started.txt\n";
    }
    fs::permissions(deep / "sysconfig", fs::perms::owner_all);
    // The program named with .exe is found as plain sysconfig, while its arguments keep the name
    // as given.
    EXPECT_EQ(StartSettingsProgram(nullptr, "sysconfig.exe -RUN"), 1);
    // The shell makes the file before it writes the line: wait for the line itself.
    auto written = [&] {
        // With an error code, a file that does not exist yet gives false instead of an exception.
        std::error_code ec;
        const auto size = fs::file_size(deep / "started.txt", ec);
        return !ec && size > 0;
    };
    // Waits at most 500 * 20 ms, ten seconds.
    for (int i = 0; i < 500 && !written(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(deep / "started.txt");
    std::string args;
    std::getline(in, args);
    EXPECT_EQ(args, "sysconfig.exe -RUN");
    EXPECT_FALSE(fs::exists(deep / "ERRORLOG.TXT"));
}
