// Writes the first inputs of every fuzz harness, made with the system's own writers, into
// OUT/<reader>/: scripts/fuzz hands them to libFuzzer beside the kept corpus.
//   fuzz-seeds OUT
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/ArchiveFormat.h"
#include "FuzzScripts.h"
#include "Platform/ByteReader.h"
#include "Platform/Win32.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Script/arc.h"
#include "Script/yx.h"
#include "Script/yxsnapshot.h"
#include "Sound/WaveFile.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/WindowFixture.h"
#include "Src/bitmapfont.h"
#include "Src/character.h"
#include "Src/messagelog.h"
#include "Src/messageskip.h"
#include "Src/savefile.h"
#include "Src/subgrp.h"
#include "Src/textscript.h"
#include "support/ImageFiles.h"
#include "Sound/MpegEncode.h"
#include "vorbis_acm/VorbisEncode.h"

namespace {

// Each group function builds inputs in memory with the encoders and writers and hands the bytes to
// Put, which stores them as g_out/<reader>/<name>. The functions share only g_out and the
// process's current directory. main makes g_out absolute before the first group runs, because
// Scripts moves into a scratch folder and still calls Put from there. Scripts and images that fail
// to build a needed state end the program with status 1, while a sound encoder that yields nothing
// only leaves its seed out.
std::filesystem::path g_out;

// The temporary stream is closed at the end of the statement, so the file is complete when Put
// returns; Images relies on this when it copies seeds it has just written. Binary mode keeps line
// ends as given, and a file of the same name is replaced.
void Put(const std::string& reader, const std::string& name, const void* data, size_t size) {
    std::filesystem::create_directories(g_out / reader);
    std::ofstream(g_out / reader / name, std::ios::binary)
        .write(static_cast<const char*>(data), std::streamsize(size));
}
void Put(const std::string& reader, const std::string& name, const std::vector<uint8_t>& b) {
    Put(reader, name, b.data(), b.size());
}
void Put(const std::string& reader, const std::string& name, const std::string& s) {
    Put(reader, name, s.data(), s.size());
}

// An assembly error ends the program, so callers use the returned image without a check.
std::vector<uint8_t> Assemble(const char* source) {
    std::vector<uint8_t> image;
    std::string error;
    if (!YxAssemble(source, image, error)) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", error.c_str());
        std::exit(1);
    }
    return image;
}

// Puts x * 16 in bits 8 to 15 and y * 16 in bits 0 to 7 under a full top byte: x = 3, y = 2 gives
// 0xFF003020. Both must stay below 16, or a value spills into the next byte.
uint32_t Grey(int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 8 | uint32_t(y * 16); }

// An 8-bit RGB or RGBA PNG of w x h.
std::vector<uint8_t> MakePng(int w, int h, bool alpha) {
    const int channels = alpha ? 4 : 3;
    return EncodePng(w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, size_t(w) * channels,
                     [&](int y, uint8_t* row) {
                         // The cast keeps the low eight bits. In the 4 x 6 RGBA seed the last
                         // pixel's alpha is 48 + 20 + 192 = 260, stored as 4.
                         for (int x = 0; x < w; ++x)
                             for (int c = 0; c < channels; ++c)
                                 row[size_t(x) * channels + c] = uint8_t(x * 16 + y * 4 + c * 64);
                     });
}

// A 3-component JPEG of w x h.
std::vector<uint8_t> MakeJpeg(int w, int h) {
    return EncodeJpeg(w, h, 3, JCS_RGB, 50, [&](int y, uint8_t* row) {
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + k] = uint8_t(x * 8 + y * 8 + k * 80);
    });
}

void Archives() {
    std::vector<uint8_t> out;
    // These two names are among those fuzz_archive looks up, so the undamaged seed already reaches
    // its read path.
    BuildChunkedArchive({{"a.bmp", MakeBmp(4, 4, 24, Grey)}, {"DIR\\B.PNG", MakePng(2, 2, true)}}, out);
    Put("archive", "two-entries", out);
    BuildChunkedArchive({{"a.bmp", {1, 2, 3}}}, out);
    Put("archive", "one-entry", out);

    std::vector<uint8_t> inner;
    BuildDirectoryArchive({{"x.txt", {'h', 'i'}}, {"y.bin", {0, 1, 2, 3}}}, inner);
    // The inner archive has to be finished first, since its bytes become the content of sub.arc.
    // That entry lets fuzz_scriptarc get past arcSubOpen.
    BuildDirectoryArchive({{"main.YX", Assemble(".label main\n    exit\n")}, {"sub.arc", inner}, {"ev", {'a', '\n'}}}, out);
    Put("scriptarc", "nested", out);
}

void Scripts() {
    Put("yx", "scene", Assemble(fuzzscripts::kScene));
    // This script has no exit: the jump goes back to the add every time, with a cmd in each round.
    Put("yx", "loops", Assemble(".label main\nloop:\n    add v1, v1, 1\n    cmd 1, 0\n    jmp loop\n"));

    // A snapshot taken at each resume point of the fixed script.
    const std::filesystem::path old = std::filesystem::current_path();
    // The script and archive below are written under relative names, so the current directory
    // moves here for as long as they are needed.
    const std::filesystem::path scratch = g_out / ".scratch";
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    const std::vector<uint8_t> image = Assemble(fuzzscripts::kSnapshotScript);
    std::ofstream("main.YX", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // Dividing by 8 and adding one gives enough 64-bit words for any size, aligned for 8-byte
    // fields: 20 bytes take 3 words, and 16 also take 3, one of them spare.
    std::vector<uint64_t> work(size_t(yxGetWorkSize(16)) / 8 + 1);
    ScriptVm* vm = yxInit(work.data(), nullptr, 16);
    yxRun(vm, "main", "main", nullptr, nullptr);
    for (int step = 0; step < 3; ++step) {
        // Null names go on with the script started above. The snapshot is therefore taken one
        // resume point later in each round.
        yxRun(vm, nullptr, nullptr, [](ScriptVm*, int, int, void*) { return 1; }, nullptr);
        // A new zeroed buffer in each round keeps bytes of the previous snapshot out of this one.
        std::vector<uint8_t> snap(static_cast<size_t>(VM_SNAPSHOT_SIZE));
        yxSave(vm, snap.data());
        Put("yxsnapshot", "step" + std::to_string(step), snap);
    }
    yxTerm(vm);

    // Text event scripts and their saved state.
    std::string withSpeakers(fuzzscripts::kTextScript);
    // fuzz_textscript splits its input at the first NUL: script before it, speaker table after it.
    // The NUL is added as a character because a string literal would end at it and add nothing.
    withSpeakers += '\0';
    withSpeakers += "#define name \"lipA,lipB\"\r\n#DEFINE X y\n";
    Put("textscript", "scene", withSpeakers);
    Put("textscript", "events", std::string(fuzzscripts::kTextScriptEvents));
    std::vector<uint8_t> arc;
    // sizeof counts the terminating NUL of the array, and the - 1 keeps it out of the entry.
    BuildDirectoryArchive({{"ev", std::vector<uint8_t>(fuzzscripts::kTextScript, fuzzscripts::kTextScript + sizeof fuzzscripts::kTextScript - 1)}}, arc);
    std::ofstream("SCR.ARC", std::ios::binary).write(reinterpret_cast<const char*>(arc.data()), std::streamsize(arc.size()));
    // This memory is handed to arcOpen, so it has to stay alive until arcClose.
    std::vector<uint64_t> block(size_t(arcGetHandleSize("SCR.ARC")) / 8 + 1);
    ArcHandle* archive = arcOpen("SCR.ARC", block.data(), arcGetHandleSize("SCR.ARC"));
    CTextLineQueue queue;
    queue.SetScriptName("ev");
    if (!archive || !queue.Load(archive, "ev")) std::exit(1);
    std::vector<uint8_t> state(TEXT_SCRIPT_STATE_SIZE);
    for (int line = 0; line < 3; ++line) {
        CScriptLineHandler skip;
        queue.ExecuteNext(&skip);
        if (queue.SaveState(state.data()) <= 0) std::exit(1);
        // The whole buffer is written, whatever length SaveState returned, so these seeds are all
        // TEXT_SCRIPT_STATE_SIZE bytes long.
        Put("textscriptstate", "line" + std::to_string(line), state);
    }
    arcClose(archive);
    // Go back before the scratch folder is removed, so that the process is not left in a deleted
    // directory.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(scratch);
}

void Definitions() {
    using windowfixture::Record;
    // The seventh argument links a record to its container: 1, 2 and 3 name 100, and 4 names 3,
    // which puts a button two levels deep.
    const std::vector<WddRecord> window = {
        Record(100, WDD_CONTAINER, 0, 450, 800, 150, 0),
        Record(1, WDD_IMAGE, 0, 0, 16, 16, 100, "a.bmp"),
        Record(2, WDD_BUTTON, 20, 10, 8, 8, 100, "b.bmp"),
        Record(3, WDD_CONTAINER, 40, 20, 100, 50, 100, "", 2, 3, 4, 5),
        Record(4, WDD_BUTTON, 1, 1, 8, 8, 3, "b.bmp"),
    };
    Put("wdd", "v2", WriteWddFile(2, window));
    Put("wdd", "v1", WriteWddFile(1, window));
    Put("sbd", "vertical", WriteSbdFile(windowfixture::Sbd(1, 8, 9, "b.bmp", "a.bmp", "b.bmp", "a.bmp")));
    Put("sbd", "horizontal", WriteSbdFile(windowfixture::Sbd(0, 8, 9, "b.bmp", "a.bmp", "b.bmp", "b.bmp")));

    CddRecord cdd;
    std::strcpy(cdd.header.name, "c");
    std::strcpy(cdd.header.body, "body.bmp");
    std::strcpy(cdd.header.eyes, "eyes.bmp");
    std::strcpy(cdd.header.mouth, "mouth.bmp");
    cdd.header.bodyX = 16;
    cdd.header.bodyY = 40;
    cdd.header.eyeX = 8;
    cdd.header.eyeY = 6;
    cdd.header.mouthX = 8;
    cdd.header.mouthY = 20;
    // Each rectangle is left, top, right, bottom, so the frames are 16 x 8 cells stacked
    // downwards: {0, 8, 16, 16} starts at y = 8.
    cdd.eyeFrames = {{{0, 0, 16, 8}, 100}, {{0, 8, 16, 16}, 50}, {{0, 16, 16, 24}, 50}, {{0, 24, 16, 32}, 0}};
    cdd.mouthFrames = {{{0, 0, 16, 8}, 80}, {{0, 8, 16, 16}, 80}, {{0, 16, 16, 24}, 80}};
    std::vector<uint8_t> out;
    BuildCddImage(cdd, out);
    Put("cdd", "three-parts", out);
    // A NUL in the first character makes both names empty. The frame lists are cleared with them,
    // so that no frames remain for parts that have no image.
    cdd.header.eyes[0] = cdd.header.mouth[0] = 0;
    cdd.eyeFrames.clear();
    cdd.mouthFrames.clear();
    BuildCddImage(cdd, out);
    Put("cdd", "body-only", out);

    // Zeroing the entries gives the fields not set below, and the rest of each name, a fixed
    // value.
    GaniEntry entries[3] = {};
    for (int i = 0; i < 3; ++i) {
        entries[i].type = 1;
        std::snprintf(entries[i].name, sizeof entries[i].name, "bg%02d", i);
        entries[i].x = i * 10;
        entries[i].y = -i;
    }
    BuildGaniImage(entries, 3, 2, out);
    Put("gani", "three", out);

    // The first row is given in full and the second only as 0, 1; the other cells are zero. Ten
    // pixels do not fill whole bytes, so each 1-bit row ends in unused bits.
    const uint8_t mask[10 * 7] = {1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1};
    Put("clickmask", "ten-by-seven", WriteMaskBitmap(mask, 10, 7));
    Put("clickmask", "one", WriteMaskBitmap(mask, 1, 1));
}

void Images() {
    // Five 24-bit pixels take 15 bytes, which a BMP pads to 16; three 32-bit pixels take 12 and
    // need no padding.
    Put("image2d", "bmp24", MakeBmp(5, 3, 24, Grey));
    Put("image2d", "bmp32", MakeBmp(3, 5, 32, Grey));
    Put("image2d", "png-rgb", MakePng(6, 4, false));
    Put("image2d", "png-rgba", MakePng(4, 6, true));
    Put("image2d", "jpeg", MakeJpeg(16, 8));
    // The comma expression creates the image3d folder before the target path is used. Overwriting
    // lets the tool run again into the same OUT.
    for (const char* name : {"bmp24", "png-rgba", "jpeg"})
        std::filesystem::copy_file(g_out / "image2d" / name, (std::filesystem::create_directories(g_out / "image3d"), g_out / "image3d" / name),
                                   std::filesystem::copy_options::overwrite_existing);

    // A glyph sheet: 8-bit palette PNG, as the font tool writes it.
    std::vector<uint8_t> pixels(48 * 72);
    // Values run from 0 to 4. As 48 % 5 is 3, each row starts three steps further on, so
    // neighbouring rows differ.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 5);
    const std::filesystem::path sheet = g_out / "sheet.png";
    WriteGlyphSheetPng(sheet.c_str(), 48, 72, pixels.data());
    std::filesystem::create_directories(g_out / "fontsheet");
    // WriteGlyphSheetPng takes a path rather than returning bytes, so the sheet is moved into
    // place instead of passing through Put.
    std::filesystem::rename(sheet, g_out / "fontsheet" / "sheet");
}

void Saves() {
    CMessageLog log;
    log.Add(1, nullptr, "name", "text", "v001");
    log.Add(2, nullptr, "", "more text", "");
    const std::vector<uint8_t> mlog = log.Serialize();
    Put("mlog", "two-entries", mlog);
    CMessageSkipData skip;
    // Even i goes to "sub" with ids 0, 14 and 28, odd i to "main" with 7, 21 and 35.
    for (int i = 0; i < 6; ++i) skip.TestRead(i % 2 ? "main" : "sub", i * 7, 1);
    Put("mskip", "two-blocks", skip.Serialize());

    // A save of a fresh game, field by field as the game writes it.
    std::vector<uint8_t> save = {'S', 'A', 'V', 'E', 3, 0, 0, 0};
    // Zero filling also ends the comment, which is copied in below without its NUL.
    save.resize(SAVE_HEADER_SIZE, 0);
    std::memcpy(save.data() + SAVE_COMMENT_OFFSET, "comment", 7);
    GameState state{};
    ResetGameState(&state);
    uint8_t block[GAMESTATE_SIZE];
    WriteGameState(state, block);
    save.insert(save.end(), block, block + sizeof block);
    for (int i = 0; i < CHARACTER_COUNT; ++i) plat::PutU32(save, uint32_t(i));
    // These records are all zero, so one run of the summed size stands for them. The sum must be
    // exact, because the snapshot's length is read right after it.
    save.resize(save.size() + CHARACTER_COUNT * CHARACTER_SAVE_RECORD_SIZE + SUBGRP_COUNT * SUBGRP_SAVE_RECORD_SIZE +
                    SOUND_CHANNEL_SIZE + 2 * SOUND_TABLE_SIZE + SAVE_PARTICLES_SIZE,
                0);
    std::vector<uint64_t> work(size_t(yxGetWorkSize(16)) / 8 + 1);
    ScriptVm* vm = yxInit(work.data(), nullptr, 16);
    std::vector<uint8_t> snap(static_cast<size_t>(VM_SNAPSHOT_SIZE));
    // This machine has been set up but has run no script.
    yxSave(vm, snap.data());
    yxTerm(vm);
    plat::PutU32(save, uint32_t(snap.size()));
    save.insert(save.end(), snap.begin(), snap.end());
    save.insert(save.end(), mlog.begin(), mlog.end());
    SaveImage image;
    CMessageLog back;
    // Parsing the result with the game's own reader proves the layout above. A mismatch stops the
    // tool before the seed is written.
    if (!ParseSaveFile(save.data(), save.size(), &image, &back)) {
        std::fprintf(stderr, "fuzz-seeds: the save seed does not parse\n");
        std::exit(1);
    }
    Put("save", "fresh", save);
}

void Settings() {
    // fuzz_profile stores one input as both settings files, so this seed carries the sections of
    // both.
    Put("profile", "config",
        std::string("[config]\r\nBGM=TRUE\r\nSE=FALSE\r\nMsgSpeed=5\r\na=12\r\n\r\n; note\r\n[flag]\r\nval=\x82\xA0\r\n"
                    "[sysconfig]\r\nDrawMode=1\r\nScreenMode=0\r\nVsync=1\r\n"));
    // Malformed on purpose: blanks around names, an empty key, an empty section, an unclosed
    // bracket and a last line without a line end.
    Put("profile", "spaces", std::string(" [ config ] \n key = value \n=\n[]\n[config\nx"));
    // The section is the key fuzz_registry opens, and it asks for each of these names. The dword
    // is hexadecimal: 2a is 42.
    Put("registry", "three-values",
        std::string("; the game\n[Software\\Palvesk\\Sunpetal3]\npath=/home/player/game\n"
                    "data=hex:41,42,00\ncount=dword:0000002a\n@=default\n"));
    Put("unlockflags", "packed", std::string("[flag]\r\nval=\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\r\n"));
}

void Sounds() {
    const std::vector<int16_t> tone = MakeTone(44100, 2, 4000, 440);
    const std::vector<int16_t> mono = MakeTone(22050, 1, 3000, 300);
    std::vector<uint8_t> body(tone.size() * 2);
    std::memcpy(body.data(), tone.data(), body.size());
    Put("wave", "pcm44", WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Cue({100, 2000}).Data(body.data(), body.size()).Bytes());
    Put("wave", "pcm-scrambled", WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Xhdr(3000, 1, 0x1234).Data(body.data(), body.size()).Bytes());
    // 8-bit PCM is unsigned with silence at 0x80, so this is a constant level 16 above it.
    std::vector<uint8_t> body8(3000, 0x90);
    Put("wave", "pcm8-22k", WaveWriter().Format(MakePcmFormat(22050, 1, 8), 16).Data(body8.data(), body8.size()).Bytes());
    vorbiswav::WaveOptions o;
    std::vector<uint8_t> wav;
    if (vorbiswav::EncodeWave(mono.data(), mono.size(), 1, 22050, o, wav)) Put("wave", "vorbis", wav);
    std::vector<uint8_t> ogg;
    if (vorbiswav::EncodeOgg(mono.data(), mono.size(), 1, 22050, 0.1f, ogg)) {
        // The shift binds before the or, so this byte is 1 and the stereo one below is 4.
        ogg.insert(ogg.begin(), uint8_t(1 | 0 << 2));  // 22050 Hz, one channel
        Put("vorbis", "mono22k", ogg);
    }
    // The vector holds both channels interleaved, so half its size is the number of frames.
    if (vorbiswav::EncodeOgg(tone.data(), tone.size() / 2, 2, 44100, 0.0f, ogg)) {
        ogg.insert(ogg.begin(), uint8_t(0 | 1 << 2));  // 44100 Hz, two channels
        Put("vorbis", "stereo44k", ogg);
    }
    const std::vector<int16_t> sweep = mpegtest::Sweep(44100, 2, 4608, 200, 4000, 8000);
    int n = 0;
    for (const char* encoder : {"mp2", "libtwolame", "libmp3lame"}) {
        const std::vector<uint8_t> stream = mpegtest::Encode(encoder, sweep, 44100, 2, 128);
        if (!stream.empty()) Put("mpeg", encoder, stream);
        n += !stream.empty();
    }
    const std::vector<int16_t> sweepMono = mpegtest::Sweep(22050, 1, 2304, 200, 2000, 8000);
    const std::vector<uint8_t> low = mpegtest::Encode("libmp3lame", sweepMono, 22050, 1, 32);
    if (!low.empty()) Put("mpeg", "mp3-22k-mono", low);
    // Only the three stereo encoders are counted. Having none is reported but does not fail the
    // run.
    if (n == 0) std::fprintf(stderr, "fuzz-seeds: no MPEG audio encoder\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds OUT\n");
        return 2;
    }
    g_out = std::filesystem::absolute(argv[1]);
    Archives();
    Scripts();
    Definitions();
    Images();
    Saves();
    Settings();
    Sounds();
    return 0;
}
