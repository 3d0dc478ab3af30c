#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

// A step's hold on a named point, for tests that race it at that exact moment: when
// `point` is one of `pauses`, writes "paused <point>" to standard error and waits for a
// line on standard input.
inline void pauseAt(const std::vector<std::string>& pauses, const char* point)
{
    if (std::find(pauses.begin(), pauses.end(), point) == pauses.end())
        return;
    std::fprintf(stderr, "paused %s\n", point);
    std::fflush(stderr);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    }
}
