// A script machine over assembled images written as plain files into a scratch folder,
// with a callback that records every command handed over.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Script/YxAssembler.h"
#include "support/TempDir.h"
#include "Script/yx.h"

// One call of the callback. args is a copy of all 32 arguments at that moment, whatever count
// says, so later changes by the script do not alter it.
struct HandedCommand {
    int id;
    int count;
    std::vector<int32_t> args;
};

class YxMachineTest : public ::testing::Test {
protected:
    // The script arrays are global and outlive a test, so they are cleared here. MakeMachine
    // leaves them alone, which lets a test build a second machine over the same values.
    void SetUp() override {
        std::memset(g_ScriptRegs, 0, sizeof g_ScriptRegs);
        std::memset(g_ScriptArgs, 0, sizeof g_ScriptArgs);
        std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
        MakeMachine(16);
    }

    // Replaces the machine. Pointers into the old one are invalid afterwards, since its memory is
    // refilled. The 64-bit elements keep that memory aligned, and the + 1 covers the remainder of
    // the division.
    void MakeMachine(int depth) {
        work_.assign(size_t(yxGetWorkSize(depth)) / 8 + 1, 0);
        vm_ = yxInit(work_.data(), nullptr, depth);
        ASSERT_NE(vm_, nullptr);
    }

    static std::vector<uint8_t> Assemble(const std::string& source) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(YxAssemble(source, image, error)) << error;
        return image;
    }

    void PutImage(const std::string& file, const std::vector<uint8_t>& image) {
        std::ofstream out(dir_ / (file + ".YX"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    void Put(const std::string& file, const std::string& source) { PutImage(file, Assemble(source)); }

    // Calls label of file without running anything: 0 or 2.
    int Start(const char* file = "main", const char* label = "main") {
        return yxRun(vm_, file, label, nullptr, nullptr);
    }
    int Step() { return yxRun(vm_, nullptr, nullptr, &Record, this); }

    // Static so that it fits a plain function pointer; user carries the fixture. result_ decides
    // whether the machine sees success (1) or failure (0).
    static int Record(ScriptVm*, int id, int count, void* user) {
        auto* self = static_cast<YxMachineTest*>(user);
        self->commands_.push_back({id, count, std::vector<int32_t>(g_ScriptArgs, g_ScriptArgs + 32)});
        return self->result_;
    }

    TempDir temp_;
    // Bound to temp_, which must therefore stay declared before it.
    const std::filesystem::path& dir_ = temp_.path();
    std::vector<uint64_t> work_;
    ScriptVm* vm_ = nullptr;
    std::vector<HandedCommand> commands_;
    int result_ = 1;
};
