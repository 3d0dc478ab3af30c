#pragma once

#include <string>
#include <vector>

// A new file that appears under its name whole or not at all. Where the file system allows,
// it is made without a name in its folder (O_TMPFILE): a kill while it is written leaves
// nothing, and the system frees its blocks. It gets its name once it is written and checked.
// Where the file system makes no unnamed files, the step makes it under a name of its own
// beside the name it is for, and marks it at once with an attribute only root may set, so
// that a later step can tell what a killed one left from anything else under such a name.

// Gives the unnamed file open at `fd` the name `name` in the open folder, never over
// anything there. 0, or the errno value (EEXIST when the name is taken).
int linkUnnamed(int fd, int folder, const std::string& name);

// A new file for `fileName` in the open folder, for reading and writing, mode 0600: unnamed
// (O_TMPFILE) unless `named` or the file system makes none; else under a name of
// randomSiblingName(), made exclusively and never through a link, which `name` gets (it is
// left empty for an unnamed file). The descriptor, or -1 with errno set.
int createNewFile(int folder, const std::string& fileName, bool named, std::string& name);

// The name a new file made beside `fileName` gets: "." + fileName + ".brimvel-" and 24
// hexadecimal digits; empty when no random bytes could be had.
std::string randomSiblingName(const std::string& fileName);

// The name of the file a name made by randomSiblingName() was made for; empty for any
// other name.
std::string siblingOf(const std::string& entry);

// The names in the open folder that randomSiblingName() makes (none when it cannot be listed).
std::vector<std::string> siblingNames(int folder);
