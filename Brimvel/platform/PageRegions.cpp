#include "platform/PageRegions.h"

#include <new>

#include <sys/mman.h>

namespace {

constexpr size_t kAlignment = 64;

// A region of kRegionBytes aligned to kRegionBytes: an over-sized mapping with its
// unaligned ends given back.
void* mapAlignedRegion()
{
    const size_t span = PageRegions::kRegionBytes * 2;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<quintptr>(mapped);
    const quintptr aligned = (start + PageRegions::kRegionBytes - 1) & ~quintptr(PageRegions::kRegionBytes - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    const quintptr end = aligned + PageRegions::kRegionBytes;
    if (start + span > end)
        ::munmap(reinterpret_cast<void*>(end), start + span - end);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

PageRegions::~PageRegions()
{
    for (void* region : m_regions)
        ::munmap(region, kRegionBytes);
}

void* PageRegions::allocate(size_t bytes)
{
    const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (rounded > kRegionBytes)
        throw std::bad_alloc();
    if (kRegionBytes - m_used < rounded) {
        // Room for the region first, so that a region mapped is never lost.
        if (m_regions.size() == m_regions.capacity())
            m_regions.reserve(m_regions.size() * 2 + 4);
        void* region = mapAlignedRegion();
#ifdef MADV_HUGEPAGE
        // Only advice: where huge pages are off or none is free, small pages serve.
        if (!m_regions.empty())
            ::madvise(region, kRegionBytes, MADV_HUGEPAGE);
#endif
        m_regions.push_back(region);
        m_used = 0;
    }
    void* at = static_cast<char*>(m_regions.back()) + m_used;
    m_used += rounded;
    return at;
}
