#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// SHA-256 over OpenSSL, written as 64 lower-case hexadecimal digits. The one digest
// of the program: file digests, finding ids and cache keys all use it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    // A hasher in the same state: both go on from the bytes fed so far.
    Sha256(const Sha256& other);
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(const Sha256&) = delete;

    void update(QByteArrayView bytes);
    // The digest of everything fed so far, as hex; the object must not be fed again.
    QString finishHex();

    // The digest of the bytes, as hex.
    static QString hex(QByteArrayView bytes);
    // The digest of the text's UTF-8 bytes, as hex.
    static QString hexOfText(const QString& text);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
