#pragma once

// The first byte `c` in [p, end), or null: the search that finds the line ends and commas of a
// grid, several times over every block of cell text.

#include <bit>
#include <cstdint>
#include <cstring>

namespace zorvale {

inline const char* FindByte(const char* p, const char* end, char c) {
#if defined(__GLIBC__)
    // glibc's memchr is vector code for every processor.
    return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
#else
    // Elsewhere (the Windows C runtime's, Wine's above all) memchr may go a byte at a time, five
    // times slower than sixteen bytes at a time in two words: a byte of a word equal to `c` is a
    // zero byte of the word xor `c` in every byte, and the lowest zero byte is found exactly.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
        while (end - p >= 16) {
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            std::memcpy(&first, p, 8);
            std::memcpy(&second, p + 8, 8);
            first ^= pattern;
            second ^= pattern;
            const std::uint64_t inFirst = (first - kOnes) & ~first & kHighs;
            const std::uint64_t inSecond = (second - kOnes) & ~second & kHighs;
            if ((inFirst | inSecond) != 0) {
                return inFirst != 0 ? p + std::countr_zero(inFirst) / 8
                                    : p + 8 + std::countr_zero(inSecond) / 8;
            }
            p += 16;
        }
        for (; p < end; ++p) {
            if (*p == c) return p;
        }
        return nullptr;
    } else {
        return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
    }
#endif
}

}  // namespace zorvale
