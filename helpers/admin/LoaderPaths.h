#pragma once

#include <optional>
#include <string>
#include <vector>

// What the system's loader reads, as a program's own file says, before the program's first
// instruction runs: the loader it names, the libraries it needs, and the folders it names to
// look for them in. Read from an ELF file (this system's) or a Mach-O file, thin or fat (the
// Mac's), every architecture of it.
struct LoaderPaths {
    enum class Format { elf, machO } format = Format::elf;
    std::vector<std::string> loaders;    // PT_INTERP; LC_LOAD_DYLINKER
    std::vector<std::string> libraries;  // DT_NEEDED; the install names of LC_LOAD_DYLIB and its kin
    std::vector<std::string> folders;    // DT_RPATH and DT_RUNPATH, each parted at ":"; LC_RPATH
    // What the file names that the loader reads beyond these (LC_DYLD_ENVIRONMENT): nothing
    // of this is read, and the program's loading is not told.
    bool more = false;
};

// What a file opens with, as the kernel tells how to run it.
enum class ProgramFormat { script, elf, machO, other };
ProgramFormat programFormatOf(const std::string& firstBytes);

// The loader paths of the program open at `fd`, of `size` bytes, in the given format (elf or
// machO); nothing where the file is not one whole that this reads (cut short, out of its own
// bounds, of a kind it does not know).
std::optional<LoaderPaths> loaderPathsOf(int fd, unsigned long long size, ProgramFormat format);
