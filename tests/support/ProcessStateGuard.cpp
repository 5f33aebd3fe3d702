// Every test leaves the process as it found it. Around each test, and around each test suite
// for what a suite's own set-up changes, this puts back what ProcessState keeps, whatever the
// test did to it. A test's outcome then never depends on which tests ran before it in the same
// process, in declared or shuffled order. Objects with behaviour (the task list, the text
// areas, the windows) are not copied here: their fixtures restore them.
#include <gtest/gtest.h>

#include "support/ProcessState.h"

namespace {

class ProcessStateGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { suite_.Take(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { suite_.Restore(); }
    void OnTestStart(const ::testing::TestInfo&) override { test_.Take(); }
    void OnTestEnd(const ::testing::TestInfo&) override { test_.Restore(); }

private:
    processstate::ProcessState suite_;
    processstate::ProcessState test_;
};

// Installed before the tests run, as the test program starts.
const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard);
    return true;
}();

}  // namespace
