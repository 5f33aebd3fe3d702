// The message-log screen (window 103 on layer 3, in place of the message window): three
// consecutive entries of the message log with their speakers, older on top, which the
// player pages through and whose voices can be heard again. A system screen (see
// systemscreen.h).
#pragma once

#include <cstdint>

#include "Src/textarea.h"

class CArchive;
struct MessageLogEntry;

#define WINDOW_LOG 103
#define LOG_SCROLLBAR 104
#define LOG_PAGE_OLDER 1112
#define LOG_OLDER 1113
#define LOG_NEWER 1114
#define LOG_PAGE_NEWER 1115
#define LOG_CLOSE 1116
inline constexpr int LOG_PLACES = 3;
// The voice buttons of the top, middle and bottom entry.
extern const int LOG_VOICE_BUTTONS[LOG_PLACES];

// The speakers' and the texts' areas of the three places, on layer 4.
extern CTextArea g_LogNameTexts[LOG_PLACES];
extern CTextArea g_LogTexts[LOG_PLACES];

// 1 opened (or a screen change is prepared), 0 failed (the message window shows again).
int MessageLogInitialize();
int32_t MessageLogTask(int32_t id, int32_t* state, void* data);
void MessageLogClose();
// One entry towards older or newer entries: 1 when the view moved, else 0.
int MessageLogOlder();
int MessageLogNewer();
// The entry shown at a place (0 top to 2 bottom), or null.
const MessageLogEntry* MessageLogShown(int place);
// Plays "./Voice/<name>.wav", else the archive's "<name>.wav", at the voice master volume,
// without changing the voice channel: 1 when it started.
int ReplayLogVoice(const char* name, CArchive* archive);
