#pragma once

#include <QString>

#include <cerrno>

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
