#pragma once
// SHA-256 digests of the files the toolkit reads and writes, for the fixity manifests beside
// its outputs and the provenance in its JSON lines.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace mrz {

class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  // The digest as 64 lower-case hex digits; the object is used up.
  std::string Hex();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t length_ = 0;
};

std::string Sha256Hex(std::span<const uint8_t> bytes);
// A file's digest, read a piece at a time; empty when it cannot be read.
std::optional<std::string> FileSha256(const std::filesystem::path& file);

}  // namespace mrz
