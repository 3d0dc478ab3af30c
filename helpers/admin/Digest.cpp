/*
 * Turns bytes into lower-case hexadecimal and into SHA-256 digests through OpenSSL's EVP calls,
 * for a buffer held whole or for pieces added one after another. A failure of the library comes
 * back as an empty string.
 */
#include "Digest.h"

#include <openssl/evp.h>

std::string hexOf(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from turning negative, which would index outside
        // the table; 0xe9 gives e, then 9.
        hex.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
        hex.push_back(digits[static_cast<unsigned char>(byte) & 0x0f]);
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return hexOf({reinterpret_cast<const char*>(digest), length});
}

bool isSha256Hex(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

Sha256Stream::Sha256Stream() : m_context(EVP_MD_CTX_new())
{
    m_failed = m_context == nullptr || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256Stream::add(const void* data, size_t size)
{
    // A failure stays set, so later pieces are skipped and hex() gives an empty string, not the
    // digest of part of the data.
    if (!m_failed && size > 0)
        m_failed = EVP_DigestUpdate(m_context, data, size) != 1;
}

std::string Sha256Stream::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context, digest, &length) != 1)
        return {};
    m_failed = true;  // finished: nothing more can be added
    return hexOf({reinterpret_cast<const char*>(digest), length});
}
