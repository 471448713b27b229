#pragma once
// The emulated PC: one object that owns the machine's devices and its clock. The reader's
// layers reach it through Pc(); a host or a test makes a Machine and installs it with
// MachineScope.
//
// Devices: the memory (selectors, conventional memory, the video window at A000h), the DOS
// file system, the text console, the SVGA card (VBE, DAC, retrace), the keyboard controller
// with IRQ 1, the interrupt controller and the interrupt vector table, the BIOS data area.
//
// Interrupts are delivered at safe points only, on the program's own flow: when it enables
// interrupts (EnableInterrupts), reads a port (In), halts (Halt) or idles (Idle). Bytes from the
// real keyboard (KeyboardInput) wait in the controller's queue and reach the program one byte
// per idle point, so that a make code is always taken before its break code replaces it in the
// program's one-byte latch.
//
// Time: the host's clock, or a virtual clock of the machine's own when no host is attached.
// The display refreshes at 60 Hz in the VESA modes and 70 Hz otherwise; each refresh starts
// with a short vertical retrace (bit 3 of port 3DAh) and is shown through HostPort::Refresh.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host_port.h"
#include "platform/keyboard_controller.h"
#include "platform/memory.h"
#include "platform/registers.h"
#include "platform/screen_text.h"
#include "platform/video_card.h"

namespace platform {

struct MachineConfig {
  std::filesystem::path Directory = ".";  // the DOS current directory
  // Read-only files shown beside the directory's own (a magazine in an archive).
  std::shared_ptr<const MemberSource> Members;
  Memory::Settings MemorySettings;
  std::vector<std::string> Parameters;  // the program's command-line parameters
  // The video card, by the name of its profile (CardProfiles in video_card.h).
  std::string Card{DefaultCardName};
  // Whether console output reaches stdout and stderr as well as the text page.
  bool Terminal = true;
};

// An interrupt routine of the program or of the BIOS, as an interrupt vector holds it.
using InterruptHandler = void (*)();

// The BIOS keyboard shift-flags byte, 0040h:0017h.
inline constexpr uint32_t ShiftFlagsAddress = 0x417;

class Machine {
 public:
  // Throws std::invalid_argument for an unknown card name.
  explicit Machine(const MachineConfig& config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  Memory& Mem() { return memory_; }
  Dos& FileSystem() { return dos_; }
  Console& Con() { return console_; }
  ScreenText& Text() { return screenText_; }
  VideoCard& Card() { return card_; }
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
  // Bytes queued that the program has not been handed yet.
  bool KeyboardInputPending() const;

  // --- The program's side ------------------------------------------------------------------
  // BIOS video services (INT 10h): 00h set mode, 02h cursor, 4F00h to 4F05h VBE.
  void Int10(Regs& regs);
  // BIOS keyboard services (INT 16h): 00h waits for a keystroke and returns its scancode in
  // AH (AL 0). The keystrokes are those the BIOS's own interrupt 9 routine has buffered; the
  // wait idles on the host. With no host there is no keyboard: it returns 0 at once.
  void Int16(Regs& regs);
  uint16_t VideoMode() const { return card_.Mode(); }
  // DPMI 0300h, simulate real-mode interrupt: BL = interrupt, BH = flags, CX = stack words,
  // ES:EDI = the call structure. Only interrupt 10h has a real-mode handler here; false
  // (carry set) for the others.
  bool SimulateRealModeInterrupt(uint8_t interrupt, uint8_t flags, uint16_t stackWords,
                                 RealModeRegs& regs);
  // A far call from protected mode to selector:offset, through a code selector. The only code
  // outside the program is the BIOS window function; a call anywhere else faults.
  void CallFar(uint16_t selector, uint16_t offset, Regs& regs);

  // I/O ports. Reading one is a safe point; a retrace poll (3DAh) that sees no change idles
  // until the retrace bit changes.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // CLI, STI and HLT. STI delivers the interrupts that became due; HLT idles until one came.
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void Halt();
  // The program has nothing to do (a keyboard poll found nothing): hand it the next queued
  // keyboard byte, or wait on the host: until input alone (NoDeadline) when the program has
  // done nothing that shows since its last idle point, else until the next refresh. Without a
  // host and with nothing queued no input can ever come: throws QuitRequest.
  void Idle();

  // DOS functions 35h and 25h: get and set an interrupt vector.
  InterruptHandler GetVector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

  // Microseconds on the machine's clock: the host's, or the virtual one.
  uint64_t NowMicros();
  // When the display refreshes next, on the same clock.
  uint64_t NextRefreshMicros() const { return nextRefresh_; }

 private:
  void DeliverInterrupts();
  bool FeedKeyboard();
  void WaitOnHost(uint64_t deadline);
  bool InputOnlyWait();
  void ServiceDisplay();
  uint8_t RetraceStatus(uint64_t now) const;
  uint64_t NextRetraceChange(uint64_t now) const;
  uint64_t NextRefreshAfter(uint64_t now) const;
  void ModeChanged();
  void WaitForBiosKey(Regs& regs);

  Memory memory_;
  Dos dos_;
  Console console_;
  ScreenText screenText_;
  VideoCard card_;
  std::vector<std::string> parameters_;
  HostPort* host_ = nullptr;
  KeyboardController keyboard_;
  std::array<InterruptHandler, 256> vectors_{};
  bool interruptsEnabled_ = true;
  bool keyboardRequest_ = false;    // IRQ 1 raised, not yet serviced
  bool keyboardInService_ = false;  // IRQ 1 serviced, no end of interrupt yet
  uint8_t miscOutput_ = 0x67;
  uint8_t lastRetraceStatus_ = 0;
  // What happened since the last idle point that waited on the host.
  bool retracePolled_ = false;
  bool keyFedSinceIdle_ = false;
  uint64_t idleSerial_ = 0;
  uint64_t virtualNow_ = 0;
  uint64_t nextRefresh_ = 0;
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
