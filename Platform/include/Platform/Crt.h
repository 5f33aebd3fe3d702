// The C runtime as the system's code calls it on Windows: stream I/O on system paths,
// and the Microsoft names of the file-status, folder and path-split functions.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Opens a stream on a system path (see Path.h). The text-mode letter 't' is accepted and
// means nothing here: line ends stay '\n' as the logs and INI files are read back by us.
FILE* WinFopen(const char* path, const char* mode);

// The system's code opens its files with fopen; every such call goes through the path
// resolution. <cstdio> is included above so that the library's own use stays untouched;
// std::fopen no longer compiles, and native UTF-8 paths (tests) use <fstream> instead.
#define fopen WinFopen

struct _stat {
    unsigned int st_mode;
    int64_t st_size;
};
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000

int _stat(const char* path, struct _stat* out);  // 0 on success, -1 when absent
int _unlink(const char* path);
int _mkdir(const char* path);
int _rmdir(const char* path);
int _access(const char* path, int mode);         // mode 0 exists, 2 write, 4 read, 6 both

// The process-wide random generator: rand() gives 0 to 32767 (RAND_MAX 0x7FFF) as the
// Windows runtime does, one sequence for the whole process and all its threads. rand and
// srand are macros onto our generator, also under std::, so that the C library's own
// 0..2^31-1 generator is never reached by the system's code. Tests fix the sequence with
// plat::SetRandomSeedOverride (Random.h).
int WinRand();
void WinSrand(unsigned int seed);
namespace std {
using ::WinRand;
using ::WinSrand;
}  // namespace std
#define rand WinRand
#define srand WinSrand
#undef RAND_MAX
#define RAND_MAX 0x7FFF

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
// Path split and join with both separators, as the Microsoft runtime does them.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

// Comparison without regard to case for the system's names: only single-byte ASCII letters
// fold; a two-byte Shift-JIS character compares whole, so its second byte never folds as a
// letter. Every case-blind lookup of names (lstrcmpiA, the archives, paths) uses these.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
