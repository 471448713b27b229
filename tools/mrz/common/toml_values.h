/*
 * Takes typed values out of tables that toml++ has parsed, and sends every fault to Fail, which
 * throws InputError. A TomlValues keeps only the file's path, for its messages, so one object
 * serves all the tables of that file and its methods may be called in any order. A missing key is
 * a fault for the integer and string methods, but means false to IsTrue and an empty list to
 * Tables.
 */
#pragma once
// The values of a TOML file the toolkit reads (a manifest, a magazine's metadata), each taken
// with its type and range checked, and every fault reported with the file, line and column.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mrz/common/input_error.h"

namespace mrz {

class TomlValues {
 public:
  explicit TomlValues(std::filesystem::path file) : manifest_(std::move(file)) {}

  // Callers use a value right after their check without an else, so this must never return. Line
  // and column are left out when AT is null or its node has no source position.
  [[noreturn]] void Fail(const toml::node* at, const std::string& context,
                         const std::string& what) const {
    std::string place = manifest_.string();
    if (at != nullptr && at->source().begin) {
      place += ":" + std::to_string(at->source().begin.line) + ":" +
               std::to_string(at->source().begin.column);
    }
    throw InputError(place + ": " + context + ": " + what);
  }

  // Stops at the first key that is not in KNOWN. A known key that is absent is not noticed here.
  void RequireKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                   const std::string& context) const {
    for (auto&& [key, value] : table) {
      if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
        Fail(&value, context, "unknown key \"" + std::string(key.str()) + "\"");
      }
    }
  }

  int64_t Integer(const toml::table& table, std::string_view key, int64_t min, int64_t max,
                  const std::string& context) const {
    const toml::node* node = table.get(key);
    // value_exact converts nothing, so 3.0 and "3" are refused where 3 is accepted. A missing key
    // fails the same test below and is reported at the table's position. Both bounds are allowed:
    // with 1 to 99, 99 passes and 0 does not.
    std::optional<int64_t> value = node ? node->value_exact<int64_t>() : std::nullopt;
    if (!value || *value < min || *value > max) {
      Fail(node ? node : &table, context,
           std::string(key) + " must be a whole number from " + std::to_string(min) + " to " +
               std::to_string(max));
    }
    return *value;
  }

  int64_t RequiredInteger(const toml::table& table, std::string_view key, int64_t min, int64_t max,
                          const std::string& context) const {
    // Checked first so that a missing key is reported as needed, not as out of range.
    if (!table.contains(key)) Fail(&table, context, "needs " + std::string(key));
    return Integer(table, key, min, max, context);
  }

  std::string String(const toml::table& table, std::string_view key,
                     const std::string& context) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) Fail(&table, context, "needs " + std::string(key));
    if (!node->is_string()) Fail(node, context, std::string(key) + " must be a string");
    // A copy, so it outlives the table. An empty string is accepted.
    return std::string(node->as_string()->get());
  }

  bool IsTrue(const toml::table& table, std::string_view key, const std::string& context) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return false;
    // Leaving the key out is the one way to say no: `key = false` is refused, and so is a value of
    // another type.
    if (node->value_exact<bool>() != std::optional<bool>(true)) {
      Fail(node, context, std::string(key) + " can only be true");
    }
    return true;
  }

  // The tables of an array of tables ([[name]] or name = [{...}, ...]).
  std::vector<const toml::table*> Tables(const toml::table& table, std::string_view key,
                                         const std::string& context) const {
    // The pointers lead into TABLE's own nodes, so they hold only while the parsed document lives
    // and its array is unchanged.
    std::vector<const toml::table*> tables;
    const toml::node* node = table.get(key);
    if (node == nullptr) return tables;
    const toml::array* array = node->as_array();
    if (array == nullptr) Fail(node, context, std::string(key) + " must be a list of tables");
    for (const toml::node& item : *array) {
      if (!item.is_table()) Fail(&item, context, std::string(key) + " must be a list of tables");
      tables.push_back(item.as_table());
    }
    return tables;
  }

 protected:
  std::filesystem::path manifest_;
};

}  // namespace mrz
