// Movies over the game: script command 0xC1 plays ".\Movie\<name>.mpg" in the movie player's
// video window. While it plays the game is in MODE_MOVIE (no frames run), the sound device is
// closed for the movie's own sound and the screen-mode entry of the menu is greyed; when it
// ends, is aborted or the application leaves full screen, StopMovie gives everything back.
// Commands 0xC0, 0xC2 and 0xC3 do nothing (in the command table).
#pragma once

#include <cstdint>

class CScriptEngine;
struct ScriptVm;

// 1 when the movie of that name (no folder, no extension) started; 0 after writing the
// failure to ERRORLOG.TXT.
int MoviePlay(const char* name);
// 1 started; 0 failed, with everything given back through StopMovie.
int PlayMovie(const char* path);
// Ends the movie and gives the display, the sound and the menu back; returns to MODE_NONE.
int StopMovie();

int32_t sys_MoviePlay(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
