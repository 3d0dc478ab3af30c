#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>

// A folder whose listing ends on an error, as a disk that fails to read a folder's entries
// ends it: while a ListingFault stands, every readdir() of that folder and every getdents64
// system call the folder walks make on it (found by its device and inode, however it was
// opened, on any thread) returns no entry and sets errno to the error given, at its first
// call. Listings of every other folder, and Qt's (readdir64), run as usual. It works in the
// test's own process, on the code linked into its executable: add ListingFaults.cpp to the
// test's sources. One stands at a time.
class ListingFault {
public:
    explicit ListingFault(const QString& folder, int error = EIO);
    ~ListingFault();
    ListingFault(const ListingFault&) = delete;
    ListingFault& operator=(const ListingFault&) = delete;

    // Whether the folder could be looked up: only then is its listing faulted.
    bool armed() const { return m_armed; }
    // How many listings of the folder it ended so far.
    int faulted() const;

private:
    bool m_armed = false;
};

// A folder walk held just as it has read a folder's listing to its end: while a ListingHold
// stands, the first getdents64 system call on that folder (found as a ListingFault finds it)
// that finds nothing more to list waits, on its thread, until release() (or the hold's end),
// then answers as it would have. What the walk read of the folder is then fixed, and what
// the test does meanwhile comes after it, however the threads run. Folder walks only (the
// listings read with readdir are not held). One stands at a time; like ListingFault, it
// needs ListingFaults.cpp among the test's sources.
class ListingHold {
public:
    explicit ListingHold(const QString& folder);
    ~ListingHold();
    ListingHold(const ListingHold&) = delete;
    ListingHold& operator=(const ListingHold&) = delete;

    // Whether the folder could be looked up: only then is a walk of it held.
    bool armed() const { return m_armed; }
    // Waits until a walk is held, at most `wait`; whether one is.
    bool waitUntilHeld(std::chrono::milliseconds wait) const;
    // Lets the held walk go on (and none is held from then on).
    void release();

private:
    bool m_armed = false;
};

// An entry that another program deletes, with all it holds, at the instant this program
// opens it by its name in its folder (openat, relative to a descriptor of that folder, found
// by its device and inode), once: the opening then finds it gone, as a program of the user's
// deleting it just then leaves it. What looked it up just before found it there. Like
// ListingFault, it works on the code linked into the test's executable (ListingFaults.cpp
// among its sources). One stands at a time.
class VanishingEntry {
public:
    VanishingEntry(const QString& folder, const QByteArray& name);
    ~VanishingEntry();
    VanishingEntry(const VanishingEntry&) = delete;
    VanishingEntry& operator=(const VanishingEntry&) = delete;

    // Whether the folder could be looked up: only then does the entry go.
    bool armed() const { return m_armed; }
    // Whether it went.
    bool vanished() const;

private:
    bool m_armed = false;
};
