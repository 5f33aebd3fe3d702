// The image unlock flags of SYSCONFIG.INI: the packed kana text of section flag decoded into
// the key set that the compiled script "extra" names.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Script/YxAssembler.h"
#include "Src/extraflags.h"

namespace {

CExtraFlags& Flags() {
    static CExtraFlags* flags = [] {
        std::vector<uint8_t> image;
        std::string error;
        YxAssemble(".string a \"ev\\\\EV01.png\"\n.string b \"EV02.PNG\"\n.string c \"sub\\\\ev03.png\"\n"
                   ".label main\n    exit\n",
                   image, error);
        fuzz::WriteFile("extra.YX", image.data(), image.size());
        return new CExtraFlags(nullptr, "extra");
    }();
    return *flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CExtraFlags& flags = Flags();
    fuzz::WriteFile("Save/SYSCONFIG.INI", data, size);
    flags.Load("SYSCONFIG.INI");
    flags.Get("EV01.PNG");
    // The codec alone, on the bytes as one text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<char> decoded(size + 1);
    DecodeFlagText(decoded.data(), decoded.size(), text.c_str());
    fuzz::DropLogs();
    return 0;
}
