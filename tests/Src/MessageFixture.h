// What a test that played messages leaves behind, put back as the program has it before any
// message: the message window's text areas without font or link (the test's link goes with
// the test), an empty message log and read-message data, no page stops of a message whose
// task the test ended, and the script's run flag as the test found it.
#pragma once

#include "Src/ScriptEngine.h"
#include "Src/message.h"
#include "Src/messagelog.h"
#include "Src/messageskip.h"

namespace messagefixture {

class MessageState {
public:
    MessageState() : runFlag_(g_ScriptEngine.runFlag) {}
    ~MessageState() {
        g_MessageText.Reset();
        g_NameText.Reset();
        g_MessageLog.Clear();
        g_MessageSkipData.Clear();
        MsgForgetPageStops();
        g_ScriptEngine.runFlag = runFlag_;
    }
    MessageState(const MessageState&) = delete;
    MessageState& operator=(const MessageState&) = delete;

private:
    int32_t runFlag_;
};

}  // namespace messagefixture
