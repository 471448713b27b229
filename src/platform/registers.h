#pragma once
// Register sets of the emulated processor as the BIOS and DPMI interfaces pass them.
#include <cstdint>

namespace platform {

// CPU registers as the BIOS interfaces use them (16-bit halves, the carry flag).
struct Regs {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, BP = 0, DS = 0, ES = 0;
  bool Carry = false;
  uint8_t AH() const { return uint8_t(AX >> 8); }
  uint8_t AL() const { return uint8_t(AX); }
  uint8_t BH() const { return uint8_t(BX >> 8); }
  uint8_t BL() const { return uint8_t(BX); }
  uint8_t DH() const { return uint8_t(DX >> 8); }
  uint8_t DL() const { return uint8_t(DX); }
};

// The DPMI real-mode call structure (function 0300h), in its published layout: 50 bytes,
// 32-bit general registers first, then the flags and the 16-bit segment registers, IP, CS,
// SP and SS.
#pragma pack(push, 1)
struct RealModeRegs {
  uint32_t EDI = 0;
  uint32_t ESI = 0;
  uint32_t EBP = 0;
  uint32_t Reserved = 0;
  uint32_t EBX = 0;
  uint32_t EDX = 0;
  uint32_t ECX = 0;
  uint32_t EAX = 0;
  uint16_t Flags = 0;
  uint16_t ES = 0;
  uint16_t DS = 0;
  uint16_t FS = 0;
  uint16_t GS = 0;
  uint16_t IP = 0;
  uint16_t CS = 0;
  uint16_t SP = 0;
  uint16_t SS = 0;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegs) == 0x32, "the DPMI real-mode call structure is 50 bytes");

// Sets the low 16 bits of a 32-bit register field, as a 16-bit store to it does.
inline void SetLow16(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }

}  // namespace platform
