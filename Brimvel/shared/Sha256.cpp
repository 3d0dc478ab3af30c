/*
 * Wraps an OpenSSL digest context in a copyable hasher. Construction starts the digest, update()
 * feeds it any number of times and finishHex() ends it; hex() and hexOfText() run that sequence in
 * one call.
 */
#include "shared/Sha256.h"

#include <openssl/evp.h>

namespace {

// Fetched once: an init with the library's built-in method looks the implementation up
// again each time, under a lock every hashing thread contends for.
const EVP_MD* sha256Method()
{
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method != nullptr ? method : EVP_sha256();
}

} // namespace

// Owns the OpenSSL context, so each hasher frees its own exactly once.
struct Sha256::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    EVP_DigestInit_ex2(m_context->context, sha256Method(), nullptr);
}

Sha256::Sha256(const Sha256& other) : m_context(std::make_unique<Context>())
{
    EVP_MD_CTX_copy_ex(m_context->context, other.m_context->context);
}

// The moved-from hasher is left without a context and may only be destroyed.
Sha256::Sha256(Sha256&& other) noexcept = default;

// Defined here because unique_ptr needs the complete Context to delete it.
Sha256::~Sha256() = default;

void Sha256::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_context->context, bytes.data(), size_t(bytes.size()));
}

QString Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest, &length);
    // The 32 digest bytes become 64 digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString Sha256::hex(QByteArrayView bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}

QString Sha256::hexOfText(const QString& text)
{
    return hex(text.toUtf8());
}
