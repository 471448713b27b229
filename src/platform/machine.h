#pragma once
// The emulated PC: one object that owns the machine's devices. The reader's layers reach it
// through Pc(); a host or a test makes a Machine and installs it with MachineScope.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host_port.h"
#include "platform/memory.h"

namespace platform {

// CPU registers as the BIOS interfaces use them.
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

struct MachineConfig {
  std::filesystem::path Directory = ".";  // the DOS current directory
  Memory::Settings MemorySettings;
  std::vector<std::string> Parameters;  // the program's command-line parameters
  // The video card: "vbe2" (the default), "vbe12", "vbe3", "split" or "vbe2-1mb".
  std::string Card = "vbe2";
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  Memory& Mem() { return memory_; }
  Dos& FileSystem() { return dos_; }
  Console& Con() { return console_; }
  const std::vector<std::string>& Parameters() const { return parameters_; }

  // --- The host's side ---------------------------------------------------------------------
  // The host the machine idles on and shows its frames through (nullptr: none; the machine
  // then keeps a virtual clock of its own). The host must outlive its attachment.
  void AttachHost(HostPort* host);
  // The visible frame as it stands: mode, geometry, VRAM, the 6-bit DAC and a serial that
  // changes whenever VRAM or the DAC changed.
  FrameView Frame();
  // One byte from the real keyboard (set-1 make/break codes, E0 prefixes). Queued in the
  // keyboard controller and handed to the program one at a time at its idle points.
  void KeyboardInput(uint8_t byte);
  bool KeyboardInputPending() const;

  // BIOS video services (INT 10h).
  void Int10(Regs& regs);
  uint8_t VideoMode() const { return videoMode_; }

 private:
  Memory memory_;
  Dos dos_;
  Console console_;
  std::vector<std::string> parameters_;
  uint8_t videoMode_ = 3;
  HostPort* host_ = nullptr;
  std::deque<uint8_t> keyQueue_;
};

// The machine the program runs on. Faults when none is installed.
Machine& Pc();

class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;
  ~MachineScope();

 private:
  Machine* previous_;
};

}  // namespace platform
