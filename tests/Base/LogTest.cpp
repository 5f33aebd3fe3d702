#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Log.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(Logs, ReportClearEmptiesAndPrintfAppends) {
    TempDir t;
    ReportClear();
    ASSERT_TRUE(fs::exists(t.path() / "REPORT.log"));
    EXPECT_EQ(t.Read("REPORT.log"), "");
    ReportPrintf("%s(%d)[CleanupApp]: %s\n", "appinitialize.cpp", 12, "ok");
    ReportPrintf("%.1f\n", 2.5);  // printf rules here, floating point included
    EXPECT_EQ(t.Read("REPORT.log"), "appinitialize.cpp(12)[CleanupApp]: ok\n2.5\n");
    ReportClear();
    EXPECT_EQ(t.Read("REPORT.log"), "");
    fs::remove(t.path() / "REPORT.log");
    ReportPrintf("again\n");  // a deleted log is made again
    EXPECT_EQ(t.Read("REPORT.log"), "again\n");
}

TEST(Logs, ErrorLogKeepsPercentAndShiftJisBytes) {
    TempDir t;
    ErrorLogPrintf("ＴＣＢレジスト：%s()\n", "execWait");
    ErrorLogPrintf("%s\n", "100% done");
    ErrorLogPrintf("%d%%\n", 50);
    // The literal is split after \x46 because the e of execWait would be read as another hex
    // digit.
    EXPECT_EQ(t.Read("ERRORLOG.TXT"),
              "\x82\x73\x82\x62\x82\x61\x83\x8C\x83\x57\x83\x58\x83\x67\x81\x46" "execWait()\n100% done\n50%\n");
}

TEST(Logs, ErrorLogLineIsBoundedAndFloatsAreNotFormatted) {
    TempDir t;
    std::string big(2000, 'a');
    ErrorLogPrintf("%s\n", big.c_str());
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), std::string(1023, 'a'));  // the "\n" fell past the bound
    fs::remove(t.path() / "ERRORLOG.TXT");
    ErrorLogPrintf("%f\n", 1.0);
    // The unsupported conversion leaves just its letter.
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), "f\n");
}

TEST(Logs, UnopenableLogIsSkipped) {
    TempDir t;
    fs::create_directory(t.path() / "REPORT.log");  // a folder where the file should be
    // Both calls must return quietly when the open fails.
    ReportPrintf("lost\n");
    ReportClear();
    EXPECT_TRUE(fs::is_directory(t.path() / "REPORT.log"));
}

// The logs name a source file from the tree's root, whichever way the compiler was handed it.
TEST(Logs, SourcePathIsRelativeToTheSourceTree) {
    struct Case {
        const char* file;
        const char* logged;
    };
    const Case cases[] = {
        {__FILE__, "tests/Base/LogTest.cpp"},  // as this build names its files
        {"../../Src/appinitialize.cpp", "Src/appinitialize.cpp"},
        {"./Draw/kvlCDirect3D.cpp", "Draw/kvlCDirect3D.cpp"},
        {"Src/setup_game.cpp", "Src/setup_game.cpp"},
        {".hidden/x.cpp", ".hidden/x.cpp"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(SourcePath(c.file), c.logged);
    }
    EXPECT_STREQ(SourcePath(nullptr), "");
}
