#pragma once

// Whole files read and written as bytes. ReadFile and WriteFile report a missing or unwritable
// file to the test (no value, a test failure); the OrThrow forms throw, for set-up code and
// forked children where a test failure would go unseen.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvale::test_support {

// The bytes of a file, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// Replaces the file with these bytes; a write that fails is a test failure.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// The bytes of a file; std::runtime_error when it cannot be read.
std::string ReadFileOrThrow(const std::filesystem::path& file);

// Replaces the file with these bytes; std::runtime_error when that fails.
void WriteFileOrThrow(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zorvale::test_support
