// A save file through the parser that LoadSaveFile runs before it touches the game.
#include "Src/messagelog.h"
#include "Src/savefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveImage image;
    CMessageLog log;
    ParseSaveFile(data, size, &image, &log);
    return 0;
}
