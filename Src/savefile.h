// Saved games: one file "save<NN>.dat" holds everything needed to put the running game back
// as it was (the game state block, the character and picture slots, the sound channels, the
// particle emitters, the script's state and the message log). This module writes such a
// file, rewrites its comment, reads its header for the slot lists, loads it back into the
// running game, and resets the game (which the return to the title shares).
//
// The file, little-endian:
//     0  "SAVE", int32 version 3, SYSTEMTIME of saving (16 bytes), comment (64 bytes)
//    88  GameState (728)        816  character order (9 x int32)
//   852  9 character records    3516  4 picture records
//  4668  voice channel          4952  8 SE channels        7224  8 BGM channels
//  9496  particle emitters (2 x 360)
// 10216  int32 N, then N bytes of script state ("RPD1" or "RPD2")
// 10220 + N  the message-log block ("MLOG") to the end of the file
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Win32.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/character.h"
#include "Src/subgrp.h"

class CMessageLog;

inline constexpr char SAVE_FILE_MAGIC[4] = {'S', 'A', 'V', 'E'};
inline constexpr int32_t SAVE_FILE_VERSION = 3;
inline constexpr size_t SAVE_COMMENT_SIZE = 64;
inline constexpr size_t SAVE_COMMENT_MAX = SAVE_COMMENT_SIZE - 1;  // bytes of text kept
inline constexpr size_t SAVE_HEADER_SIZE = 88;
inline constexpr size_t SAVE_COMMENT_OFFSET = 24;
inline constexpr size_t SAVE_PARTICLES_SIZE = 720;  // the back emitter, then the front one
inline constexpr size_t SAVE_SCRIPT_SIZE_OFFSET = 10216;
inline constexpr size_t SAVE_SCRIPT_OFFSET = 10220;
// A save file larger than this is not read: no game writes one (the message log of a
// whole play stays far below it), and a damaged one must not take all memory.
inline constexpr size_t SAVE_FILE_MAX = 256u * 1024 * 1024;

// Results of LoadSaveFile.
inline constexpr int LOAD_FAILED = 0;  // nothing loaded; the game goes on untouched
inline constexpr int LOAD_BROKEN = 1;  // the game was reset and could not be restored
inline constexpr int LOAD_DONE = 2;

// The first 88 bytes of a save file.
struct SaveFileHeader {
    char magic[4];
    int32_t version;
    SYSTEMTIME saved;
    char comment[SAVE_COMMENT_SIZE];  // Shift-JIS, NUL-terminated, zero bytes behind it
};
static_assert(sizeof(SaveFileHeader) == SAVE_HEADER_SIZE);

// Reads the header of a save file for the slot lists: 1 when the file opens and holds the
// magic "SAVE" and version 3 with its time and comment (the comment then always ends with
// a NUL inside its 64 bytes), else 0 with the header zeroed.
int ReadSaveFileHeader(const char* path, SaveFileHeader* header);

// Writes the running game into path: 1, or 0 when a part of the game cannot be saved or
// the file cannot be written. The file is written whole or not at all: a save that fails
// leaves a file saved before in that slot as it was. At most 63 bytes of the comment are
// kept.
int WriteSaveFile(const char* path, const char* comment);

// Rewrites the 64 comment bytes of an existing save file (at most 63 bytes of text and zero
// bytes after them); the rest of the file stays byte for byte. 0 when the file cannot be
// read, is too short to be a save, or cannot be written (then it stays as it was).
int WriteSaveComment(const char* path, const char* comment);

// Loads a save: LOAD_FAILED when the file cannot be read or any part of it is damaged (the
// running game, its message log included, is untouched), LOAD_BROKEN when the game was
// reset and restoring it failed, LOAD_DONE when the game runs from the saved state.
int LoadSaveFile(const char* path);

// Puts the game back to its state at start: scene, tasks, texts, layers, sound, the message
// window and the game state. The message log, the read-message data and the settings stay.
// 1, or 0 when the message window or the scene slots cannot be made again.
int ResetGame();

// ---- the file's contents, for the writer, the loader and the tests --------------------------

// Everything a save file holds besides its header.
struct SaveImage {
    SaveFileHeader header{};
    GameState state{};
    int32_t characterOrder[CHARACTER_COUNT] = {};
    CharacterSaveRecord characters[CHARACTER_COUNT] = {};
    SubGrpSaveRecord subGrps[SUBGRP_COUNT] = {};
    SoundChannel voice{};
    SoundChannel se[SOUND_CHANNELS] = {};
    SoundChannel bgm[SOUND_CHANNELS] = {};
    uint8_t particles[SAVE_PARTICLES_SIZE] = {};
    std::vector<uint8_t> scriptState;
};

// The bytes of a save file of the running game (header with the current local time and the
// comment): 1, or 0 when a part cannot be saved (slots not made, no script state).
int BuildSaveFile(const char* comment, std::vector<uint8_t>& out);
// Reads a whole save file's bytes, checking every size and count against the bytes given:
// 1 with image and log filled, or 0 for any damage (a wrong magic or version, a file cut
// short, a script state that the script engine would refuse, a refused message log).
int ParseSaveFile(const uint8_t* data, size_t size, SaveImage* image, CMessageLog* log);
