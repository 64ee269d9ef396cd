#pragma once
// Large buffers that are filled at once (listings of big folders, their formatted text) cost a
// page fault per 4 KiB on first touch; asked for huge pages beforehand, a 2 MiB stretch costs one.
#include <cstddef>
#include <string>

namespace tarnwick {

// Asks for huge pages for the whole 2 MiB stretches inside [data, data + bytes) of a block of at
// least 8 MiB; smaller blocks are left alone (a huge page there would mostly hold nothing). A hint:
// it has effect only on memory not touched yet, and a refusal is harmless.
void AdviseHugePages(const void* data, size_t bytes);

// Makes room for at least `needed` bytes in text, at least doubling its capacity, and advises the
// new block before the old text is copied into it.
void GrowForFill(std::string& text, size_t needed);

} // namespace tarnwick
