#pragma once
// Small ZIP archives made member by member, stored (not compressed), with any header field
// set as a hostile archive would set it.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ZipMember {
  std::string Name;
  std::string Data;
  uint32_t DeclaredSize = 0xFFFFFFFF;  // the unpacked size the headers claim; else the data's
  bool Encrypted = false;
  bool Link = false;  // a Unix symbolic link to Data
};

class ZipMaker {
 public:
  void Add(const ZipMember& member) {
    uint32_t crc = uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(member.Data.data()), uInt(member.Data.size())));
    uint32_t size = uint32_t(member.Data.size());
    uint32_t declared = member.DeclaredSize == 0xFFFFFFFF ? size : member.DeclaredSize;
    uint16_t flags = member.Encrypted ? 1 : 0;
    uint32_t offset = uint32_t(bytes_.size());
    Put32(bytes_, 0x04034B50);
    Common(bytes_, flags, crc, size, declared, member.Name);
    Put16(bytes_, 0);
    bytes_ += member.Name + member.Data;
    Put32(central_, 0x02014B50);
    Put16(central_, 0x031E);  // made on Unix, so that the mode in the attributes counts
    Common(central_, flags, crc, size, declared, member.Name);
    Put16(central_, 0);
    Put16(central_, 0);
    Put16(central_, 0);
    Put16(central_, 0);
    Put32(central_, uint32_t(member.Link ? 0120777 : 0100644) << 16);
    Put32(central_, offset);
    central_ += member.Name;
    ++count_;
  }
  std::vector<uint8_t> Bytes() const {
    std::string all = bytes_ + central_;
    Put32(all, 0x06054B50);
    Put16(all, 0);
    Put16(all, 0);
    Put16(all, uint16_t(count_));
    Put16(all, uint16_t(count_));
    Put32(all, uint32_t(central_.size()));
    Put32(all, uint32_t(bytes_.size()));
    Put16(all, 0);
    return {all.begin(), all.end()};
  }
  size_t CentralSize() const { return central_.size(); }

 private:
  static void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
  }
  static void Put32(std::string& out, uint32_t v) {
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
  }
  static void Common(std::string& out, uint16_t flags, uint32_t crc, uint32_t size,
                     uint32_t declared, const std::string& name) {
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, 0);       // stored
    Put16(out, 0);       // time
    Put16(out, 0x5A21);  // date: 2025-01-01
    Put32(out, crc);
    Put32(out, size);
    Put32(out, declared);
    Put16(out, uint16_t(name.size()));
  }
  std::string bytes_;
  std::string central_;
  size_t count_ = 0;
};

}  // namespace testing_support
