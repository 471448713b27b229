#pragma once
// Small RAR (1.5 to 4.x) archives of stored members, written block by block: no Debian package
// makes RAR archives, so the tests make their own to read the demo through libarchive's RAR
// reader.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class RarMaker {
 public:
  RarMaker() {
    bytes_ = std::string("Rar!\x1A\x07\x00", 7);
    Block(0x73, 0, std::string(6, '\0'));  // the archive header: two reserved fields
  }
  void Add(const std::string& name, const std::string& data) {
    std::string fields;
    Put32(fields, uint32_t(data.size()));  // packed
    Put32(fields, uint32_t(data.size()));  // unpacked
    fields += char(3);                     // made on Unix: the names use '/'
    Put32(fields,
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    Put32(fields, 0x5A210000);  // 2025-01-01, 00:00
    fields += char(20);         // version needed
    fields += char(0x30);       // stored
    Put16(fields, uint16_t(name.size()));
    Put32(fields, 0100644);
    Block(0x74, 0x8000, fields + name);
    bytes_ += data;
  }
  std::vector<uint8_t> Bytes() const {
    RarMaker copy = *this;
    copy.Block(0x7B, 0x4000, "");
    return {copy.bytes_.begin(), copy.bytes_.end()};
  }

 private:
  static void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
  }
  static void Put32(std::string& out, uint32_t v) {
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
  }
  // A block: its CRC (the low half of the CRC-32 of the rest), type, flags, size and fields.
  void Block(uint8_t type, uint16_t flags, const std::string& fields) {
    std::string rest;
    rest += char(type);
    Put16(rest, flags);
    Put16(rest, uint16_t(7 + fields.size()));
    rest += fields;
    uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(rest.data()), uInt(rest.size())));
    Put16(bytes_, uint16_t(crc & 0xFFFF));
    bytes_ += rest;
  }
  std::string bytes_;
};

}  // namespace testing_support
