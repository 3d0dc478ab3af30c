#pragma once

#include <string>
#include <string_view>

// SHA-256 of the bytes in lower-case hexadecimal (64 digits).
std::string sha256Hex(std::string_view bytes);

// Whether the text is 64 lower-case hexadecimal digits.
bool isSha256Hex(std::string_view text);
