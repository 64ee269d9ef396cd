/*
 * Rounds a block inward to whole 2 MiB stretches and passes them to madvise with MADV_HUGEPAGE.
 */
#include "common/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

void AdviseHugePages(const void* data, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (bytes < 4 * kHuge)
        return;
    // Example: data at 0x1000 with 8 MiB gives begin 0x200000 and end 0x800000, so 6 MiB is
    // advised.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void GrowForFill(std::string& text, size_t needed) {
    if (text.capacity() >= needed)
        return;
    std::string grown;
    grown.reserve(std::max(needed, text.capacity() * 2));
    // The new block is advised while still untouched; append then touches it.
    AdviseHugePages(grown.data(), grown.capacity());
    grown.append(text);
    text.swap(grown);
}

} // namespace tarnwick
