// Character definitions (".cdd"): read from bytes, and a character loaded from a damaged
// definition over fixed part images, placed, attached to a layer, blinking and unloaded.
#include "FuzzGame.h"
#include "Src/character.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MakeUiGame();
    CddRecord record;
    ReadCddImage(data, size, &record);
    fuzz::WriteFile("Data/c/c.cdd", data, size);
    windowfixture::FakeLayer layer;
    {
        CCharacter character;
        if (character.Load(nullptr, "c")) {
            character.SetPos(400, 300);
            character.Attach(&layer, nullptr);
            character.SetBlink(1);
            character.SetEyeFrame(1);
            character.EyeRestA();
            character.SetMouth(1);
            CharacterSaveRecord saved{};
            character.Save(&saved);
            character.Detach();
        }
    }
    if (!layer.parts.empty()) __builtin_trap();
    fuzz::DropLogs();
    return 0;
}
