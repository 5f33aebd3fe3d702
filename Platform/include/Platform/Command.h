// The command processor, built in: commands run here with their arguments as a vector, so
// that a path from outside is always one argument and never passes through a shell. It
// knows the one command the system runs:
//
//   xcopy <source> <destination> [/E] [/S] [/C] [/F] [/H] [/R] [/Y]
//
// The first two arguments are always the paths (a path may begin with '/'), the rest are
// switches.
// The source is a folder, or a folder (the working directory when there is none) and a
// name pattern with '*' and '?' ("*.*" is every name); the destination is a folder that
// must exist (its subfolders are made as needed). /S copies subfolders, /E empty ones too;
// /C goes on after an error; /F writes "source -> destination" with the full names of both
// for each file to the standard output; /H copies hidden
// names (starting with '.'); /R overwrites read-only files; /Y never asks (nothing here
// asks). Links to files are copied as the files they name; linked folders are not
// entered, so that a link back up cannot make the copy endless. A copied file is left
// writable. Paths are system paths (see Path.h).
//
// The exit code: 0 when files were copied without error, 1 when no file was found, 4 for a
// command or switch it does not know, a missing source or destination or a copy into its
// own source, 5
// when a file could not be read or written.
#pragma once

#include <string>
#include <vector>

namespace plat {

int RunCommand(const std::vector<std::string>& args);

}  // namespace plat
