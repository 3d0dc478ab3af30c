#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Zero-filled memory for large arrays that are filled once and kept (the disk size tree's
// entries and names), taken from the system in regions of 2 MiB aligned to 2 MiB.
//
// A region is written page by page as the array fills, and every first write to a page is
// a page fault: 4 KiB at a time, some 5,000 faults for a tree of 300,000 entries, a share
// of the walk's processor time as large as its own bookkeeping. From the second region on
// the kernel is asked to back a region with one huge page where it offers transparent
// huge pages (one fault per 2 MiB); the first region keeps small pages, so a small tree
// does not hold 2 MiB it never uses.
//
// Not thread-safe: callers take their own lock. The memory goes back when the object
// does; nothing in it is destroyed (for trivially destructible values only).
class PageRegions {
public:
    static constexpr size_t kRegionBytes = size_t(2) << 20;

    PageRegions() = default;
    ~PageRegions();
    PageRegions(const PageRegions&) = delete;
    PageRegions& operator=(const PageRegions&) = delete;

    // `bytes` of zero-filled memory aligned to 64 bytes (at most kRegionBytes); throws
    // std::bad_alloc when the system has none.
    void* allocate(size_t bytes);
    // What the regions taken so far span, in bytes.
    quint64 bytes() const { return quint64(m_regions.size()) * kRegionBytes; }

private:
    std::vector<void*> m_regions;
    size_t m_used = kRegionBytes;  // in the last region
};
