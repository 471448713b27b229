#pragma once
// A look at a manifest's text before the TOML library parses it. The library descends once per
// part of a dotted key and per nested array or inline table, on the stack: a key of a few
// thousand parts, or brackets nested as deep, ends the program instead of being refused. No
// manifest needs more than a handful of either, so the limits stand far above any real one.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace mrz {

// The most parts a dotted key or a table's name ([a.b.c], [[a.b]]) may have.
inline constexpr size_t MaxKeyParts = 16;
// The deepest arrays and inline tables may nest inside one another.
inline constexpr size_t MaxValueNesting = 16;

// Throws InputError naming FILE, the line and the column of the first key with too many parts
// or the first bracket too deep. Text inside strings and comments is not counted.
void RefuseDeepNesting(std::string_view text, const std::filesystem::path& file);

}  // namespace mrz
