#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

// What reading a file of a store gave (its file, the settings' last good copy and set-aside
// record, the quit's mark): one of three answers, never one taken for another. The file is
// not there; what it holds (`Value`: its bytes, or what a reader made of them); or it could
// not be read, with why. A caller gets the answer only through answer(), which takes a
// function for each of the three, so the compiler names every caller that would pass over
// one. "Could not be read" is either a failure now (out of descriptors, an input-output
// error: the caller keeps what it had, writes nothing over the file and reads it again
// with the store's retry) or something at the path that can never hold the store (no
// regular file, too large), which a store may judge and set aside.
struct FileMissing {};
struct FileUnreadable {
    enum class Cause {
        now,         // it could not be opened or read just now
        notRegular,  // it is no regular file
        tooLarge,    // it is larger than the reader takes
    };
    Cause cause = Cause::now;
    QString why;  // the reason, in the system's words where it gave them
    // What is there cannot hold the store, whenever it is read again.
    bool unusable() const { return cause != Cause::now; }
};

template <typename Value>
class ReadAnswer {
public:
    using Missing = FileMissing;
    using Unreadable = FileUnreadable;

    ReadAnswer(Missing missing) : m_answer(missing) {}
    ReadAnswer(Value value) : m_answer(std::move(value)) {}
    ReadAnswer(Unreadable unreadable) : m_answer(std::move(unreadable)) {}

    // Calls the function of the answer with it and gives what that gives (the same type
    // from all three).
    template <typename OnMissing, typename OnValue, typename OnUnreadable>
    decltype(auto) answer(OnMissing&& missing, OnValue&& value, OnUnreadable&& unreadable) const
    {
        if (const Missing* nothing = std::get_if<Missing>(&m_answer))
            return std::forward<OnMissing>(missing)(*nothing);
        if (const Value* read = std::get_if<Value>(&m_answer))
            return std::forward<OnValue>(value)(*read);
        return std::forward<OnUnreadable>(unreadable)(std::get<Unreadable>(m_answer));
    }

private:
    std::variant<Missing, Value, Unreadable> m_answer;
};

// A file's bytes, read whole.
struct FileBytes {
    QByteArray bytes;
    FileIdentity identity;  // the file read
};

// The reading of a file: its bytes as what it holds.
class StoreRead : public ReadAnswer<FileBytes> {
public:
    using Bytes = FileBytes;
    using ReadAnswer::ReadAnswer;
};

// The first bytes of a file, as far as a reader reads, and whether the file holds more.
struct FileStart {
    QByteArray bytes;
    bool more = false;      // the file goes on past them
    FileIdentity identity;  // the file read
};

// The file steps every store makes (the settings, the history, the protection stores, the
// signature cache): the one reader, the one way to set something aside, and the side names
// beside a store's file ("<file>.lock", the quits' marks), which are only ever plain files.
namespace StoreFiles {

// Reads the file without waiting on it (opened non-blocking, read only when a regular
// file of at most `maxBytes`); a link is followed, and a link to nothing is missing. Every
// file a store reads is read through it.
StoreRead read(const QString& path, qint64 maxBytes);
// The same of a file open for reading at `fd`, from where it stands (a reader that locks
// the file before it reads).
StoreRead readOpen(int fd, qint64 maxBytes);
// The file's first `maxBytes` bytes, whatever its size, as read() opens and reads it (a
// rescue that reads what a file larger than its store takes still holds, in bounded time
// and memory): never too large.
ReadAnswer<FileStart> readStart(const QString& path, qint64 maxBytes);

// The file at the path as StoreRead::Bytes::identity gives it (a link followed); nothing when
// there is none.
std::optional<FileIdentity> identity(const QString& path);

// "<path>.unreadable-<UTC time>": where something at a name that cannot serve is set aside.
QString asideStem(const QString& path);

// Renames the item at `path` (whatever it is: a file, a pipe, a folder, a link) to
// `aside`, or, where something is there already (an earlier set-aside copy), to
// "<aside>-2", "<aside>-3", …: never over anything. `before`, when given, is called with
// the name the item is about to get, and the item is renamed only when it succeeds (a
// record of the new name is written first). The name it got.
Fallible<QString> setAside(const QString& path, const QString& aside,
                           const std::function<Fallible<>(const QString& name)>& before = {});

// Renames what was set aside as `aside` back to `path`, unless something is there again.
bool putBack(const QString& aside, const QString& path);

// Removes the file at the path; true when it is gone (or was not there).
bool remove(const QString& path);

// Why something at a side name is in the way: it is no regular file ("it is not a
// regular file"); nothing when the name is free or holds a regular file.
std::optional<QString> inTheWay(const QString& path);

// Sets aside what stands at a side name and is no regular file (a folder, a pipe, a link,
// a socket), so that a plain file can be made there. The name it got; nothing when the
// name was free, held a regular file, or what was there could not be moved (`failure`
// then says why).
std::optional<QString> clearSideName(const QString& path, std::optional<Failure>* failure = nullptr);

} // namespace StoreFiles
