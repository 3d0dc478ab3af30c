#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes in lower-case hexadecimal, two digits each.
std::string hexOf(std::string_view bytes);

// SHA-256 of the bytes in lower-case hexadecimal (64 digits).
std::string sha256Hex(std::string_view bytes);

// Whether the text is 64 lower-case hexadecimal digits.
bool isSha256Hex(std::string_view text);

// SHA-256 of bytes given piece by piece, for a file read in pieces.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(const void* data, size_t size);
    // The digest of everything added, as sha256Hex() gives it; empty when the library failed.
    std::string hex();

private:
    struct evp_md_ctx_st* m_context;
    bool m_failed = false;
};
