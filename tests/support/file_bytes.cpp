/*
 * Moves whole files between disk and std::string in binary mode, so no newline translation alters
 * the bytes. Writers truncate first, so nothing of a longer old file remains.
 */
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zorvale::test_support {

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The assertion returns from this function alone; the calling test runs on, with the failure
    // recorded.
    ASSERT_TRUE(out.good()) << file.string();
}

std::string ReadFileOrThrow(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string bytes;
    // The end position gives the size, so the string is allocated once before the read from the
    // start.
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFileOrThrow(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a failure that shows up only then is still caught by
    // the check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace zorvale::test_support
