// The current user's hive as a text file: keys, the three kinds of value, the sizes and
// results of a read as callers test them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>

#include "Platform/Win32.h"
#include "Platform/WinReg.h"
#include "support/U8.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder with a fresh hive file and points SP_REGISTRY_FILE at it.
class Hive : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(SP_BINARY_DIR) / "tmp-registry" / t->name();
        // Leftovers of a run that ended before TearDown would otherwise be mixed into this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "registry";
        // The key is written with padding, lower case, mixed slashes and a slash at the end, and
        // must still be found by its usual name. The other key has a path of its own, which shows
        // a read from the wrong section. "broken" has a type but no valid number, and "@" is the
        // value read by the empty name.
        std::ofstream(file_, std::ios::binary)
            << "; written by the installer\n"
               "[Software\\Other]\n"
               "path=/wrong\n"
               "\n"
               "[ software/palvesk\\Sunpetal3\\ ]\n"
               "Path = /home/player/Games/" << U8(u8"サンペタル") << "\n"
               "blob=hex:41,00,ff\n"
               "count=dword:0000002a\n"
               "broken=dword:xyz\n"
               "@=default\n";
        // The old values must be saved before the setenv below. The optional keeps a variable that
        // was not set apart from one that was set but empty.
        for (auto& [name, value] : saved_) {
            const char* v = std::getenv(name);
            value = v ? std::optional<std::string>(v) : std::nullopt;
        }
        setenv("SP_REGISTRY_FILE", file_.c_str(), 1);
    }
    void TearDown() override {
        // The environment as the test found it.
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        fs::remove_all(dir_);
    }
    // A failed open is reported here but does not stop the test: the caller gets null and has to
    // check it. The caller also closes the key.
    HKEY Open(const char* name = "Software\\Palvesk\\Sunpetal3") {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        return k;
    }
    fs::path dir_, file_;
    // A test that changes another variable must add it here, or the change leaks into later tests.
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"SP_REGISTRY_FILE", {}}, {"XDG_CONFIG_HOME", {}}};
};

TEST_F(Hive, ValuesReadWithTheirTypesAndSizes) {
    HKEY k = Open();
    ASSERT_NE(k, nullptr);
    // Strings come back in CP932, though the file is UTF-8, and count their closing zero:
    // "default" has 8 bytes. The number 0x2a is stored low byte first.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"path", REG_SZ, "/home/player/Games/\x83\x54\x83\x93\x83\x79\x83\x5e\x83\x8b" + std::string(1, '\0')},
        {"PATH", REG_SZ, "/home/player/Games/\x83\x54\x83\x93\x83\x79\x83\x5e\x83\x8b" + std::string(1, '\0')},
        {"blob", REG_BINARY, std::string("A\0\xff", 3)},
        {"count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {"", REG_SZ, std::string("default\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE buf[64];
        // No case expects type 99, so a type that was never written is noticed. The size goes in
        // as the room in the buffer and comes out as the length of the value.
        DWORD type = 99, size = sizeof buf;
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), c.bytes);
    }
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Hive, SizesAndMissingValues) {
    HKEY k = Open();
    DWORD size = 0;
    // Without a buffer the call only tells the size needed.
    EXPECT_EQ(RegQueryValueExA(k, "blob", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    BYTE small[2] = {7, 7};
    size = sizeof small;
    // Three bytes do not fit into two; the size still reports the full 3, so a caller can try
    // again with enough room.
    EXPECT_EQ(RegQueryValueExA(k, "blob", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    BYTE buf[8];
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    // A value that cannot be parsed reads as if it were not there.
    EXPECT_EQ(RegQueryValueExA(k, "broken", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(k, "blob", nullptr, nullptr, buf, &size), ERROR_INVALID_HANDLE);
}

TEST_F(Hive, KeysThatCannotBeOpened) {
    // Starts as something other than null, so the check below proves that a failed open clears it.
    HKEY k = reinterpret_cast<HKEY>(1);
    // The file has a section only for the key below this one; a parent does not exist just because
    // its child does.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Palvesk", 0, KEY_QUERY_VALUE, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Palvesk\\Sunpetal3", 0, KEY_QUERY_VALUE, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Palvesk\\Sunpetal3", 0, 0x0002 /*KEY_SET_VALUE*/, &k),
              ERROR_ACCESS_DENIED);
    fs::remove(file_);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Palvesk\\Sunpetal3", 0, KEY_QUERY_VALUE, &k),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Hive, TheUsersConfigurationFolderHoldsTheHive) {
    unsetenv("SP_REGISTRY_FILE");
    fs::create_directories(dir_ / "config" / "sunpetal3");
    // Nothing is left at the old place, so the open can succeed only through XDG_CONFIG_HOME.
    fs::rename(file_, dir_ / "config" / "sunpetal3" / "registry");
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    HKEY k = Open();
    EXPECT_NE(k, nullptr);
    RegCloseKey(k);
}

}  // namespace
