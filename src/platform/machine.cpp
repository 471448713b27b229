#include "platform/machine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/byte_reader.h"
#include "platform/hex_text.h"

namespace platform {
namespace {

Machine* current = nullptr;

constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t PortB = 0x61;
constexpr uint16_t PicCommandPort = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint16_t MiscOutputWritePort = 0x3C2;
constexpr uint16_t MiscOutputReadPort = 0x3CC;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t KeyboardVector = 9;

// Time within a frame is counted in millionths of the frame (microseconds times the rate); the
// vertical retrace takes the first twentieth of each frame.
constexpr uint64_t FrameUnits = 1'000'000;
constexpr uint64_t RetraceUnits = FrameUnits / 20;
constexpr uint8_t RetraceBits = 0x09;  // vertical retrace, display disabled

// BIOS data area: keys held (0040h:0018h) and the extended-key status (0040h:0096h).
constexpr uint32_t KeysHeldAddress = 0x418;
constexpr uint32_t KeyStatusAddress = 0x496;
constexpr uint8_t LastWasE0 = 0x02;
constexpr uint8_t InPauseSequence = 0x01;

// The BIOS keyboard buffer: 16 words from 0040h:001Eh, with its head and tail offsets (from
// 0040h:0000h) at 0040h:001Ah and 0040h:001Ch. One word is kept free to tell full from empty.
constexpr uint32_t BiosDataArea = 0x400;
constexpr uint32_t KeyBufferHeadAddress = 0x41A;
constexpr uint32_t KeyBufferTailAddress = 0x41C;
constexpr uint16_t KeyBufferStart = 0x1E;
constexpr uint16_t KeyBufferEnd = 0x3E;

const CardProfile& ProfileNamed(const std::string& name) {
  const CardProfile* profile = FindCardProfile(name);
  if (profile == nullptr) {
    throw std::invalid_argument("unknown video card \"" + name +
                                "\" (known: " + CardProfileNames() + ")");
  }
  return *profile;
}

// The BIOS's part of a key: the shift keys set and clear their bits of 0040h:0017h, the lock
// keys and Insert toggle theirs once per press (0040h:0018h remembers which are held, so that
// the keyboard's repeats do not toggle again).
void UpdateShiftFlags(uint8_t code, bool extended, uint8_t& flags, uint8_t& held) {
  bool release = (code & 0x80) != 0;
  auto shift = [&](uint8_t bit) { flags = release ? uint8_t(flags & ~bit) : uint8_t(flags | bit); };
  auto toggle = [&](uint8_t bit) {
    if (release) {
      held = uint8_t(held & ~bit);
    } else if ((held & bit) == 0) {
      held = uint8_t(held | bit);
      flags = uint8_t(flags ^ bit);
    }
  };
  switch (code & 0x7F) {
    case 0x36:  // right Shift
      if (!extended) shift(0x01);
      break;
    case 0x2A:  // left Shift; E0 2A is the fake shift around the grey keys
      if (!extended) shift(0x02);
      break;
    case 0x1D:
      shift(0x04);
      break;
    case 0x38:
      shift(0x08);
      break;
    case 0x46:  // Scroll Lock; E0 46 is Ctrl+Break
      if (!extended) toggle(0x10);
      break;
    case 0x45:
      toggle(0x20);
      break;
    case 0x3A:
      toggle(0x40);
      break;
    case 0x52:
      toggle(0x80);
      break;
    default:
      break;
  }
}

uint16_t BiosWord(Memory& memory, uint32_t address) {
  return ReadU16LE(memory.Conventional(address, 2));
}

void SetBiosWord(Memory& memory, uint32_t address, uint16_t value) {
  WriteU16LE(memory.Conventional(address, 2), value);
}

uint16_t NextInKeyBuffer(uint16_t at) {
  return at + 2 >= KeyBufferEnd ? KeyBufferStart : uint16_t(at + 2);
}

// The shift and lock keys (and the fake shifts around the grey keys) change flags only; every
// other key pressed is a keystroke.
bool IsKeystroke(uint8_t code) {
  if ((code & 0x80) != 0) return false;
  switch (code) {
    case 0x1D:
    case 0x2A:
    case 0x36:
    case 0x38:
    case 0x3A:
    case 0x45:
    case 0x46:
      return false;
    default:
      return true;
  }
}

void BufferKeystroke(Memory& memory, uint8_t code) {
  uint16_t tail = BiosWord(memory, KeyBufferTailAddress);
  uint16_t next = NextInKeyBuffer(tail);
  if (next == BiosWord(memory, KeyBufferHeadAddress)) return;  // full: the BIOS beeps
  // No character: the reader only ever waits for "any key".
  SetBiosWord(memory, BiosDataArea + tail, uint16_t(code << 8));
  SetBiosWord(memory, KeyBufferTailAddress, next);
}

// The original interrupt 9 routine: takes the byte, keeps the shift flags, buffers keystrokes
// for INT 16h, acknowledges.
void BiosKeyboardRoutine() {
  Machine& pc = Pc();
  uint8_t code = pc.In(KeyboardDataPort);
  uint8_t& flags = *pc.Mem().Conventional(ShiftFlagsAddress, 1);
  uint8_t& held = *pc.Mem().Conventional(KeysHeldAddress, 1);
  uint8_t& status = *pc.Mem().Conventional(KeyStatusAddress, 1);
  if (code == 0xE0) {
    status = uint8_t(status | LastWasE0);
  } else if (code == 0xE1) {
    status = uint8_t(status | InPauseSequence);
  } else if ((status & InPauseSequence) != 0) {
    // Pause sends E1 1D 45 E1 9D C5: the Ctrl and Num Lock inside it are not keys.
    if ((code & 0x7F) == 0x45) status = uint8_t(status & ~InPauseSequence);
  } else {
    bool extended = (status & LastWasE0) != 0;
    status = uint8_t(status & ~LastWasE0);
    UpdateShiftFlags(code, extended, flags, held);
    if (IsKeystroke(code)) BufferKeystroke(pc.Mem(), code);
  }
  uint8_t portB = pc.In(PortB);
  pc.Out(PortB, uint8_t(portB | 0x80));
  pc.Out(PortB, portB);
  pc.Out(PicCommandPort, EndOfInterrupt);
}

}  // namespace

Machine::Machine(const MachineConfig& config)
    : memory_(config.MemorySettings),
      dos_(config.Directory, config.Members),
      console_(memory_, config.Terminal),
      card_(ProfileNamed(config.Card), memory_),
      parameters_(config.Parameters) {
  // The text page starts blank, as DOS leaves it after CLS.
  uint8_t* text = memory_.Conventional(0xB8000, 0x8000);
  for (size_t i = 0; i < 0x4000; ++i) {
    text[2 * i] = 0x20;
    text[2 * i + 1] = 0x07;
  }
  memory_.AttachVideoWindow(&card_);
  vectors_[KeyboardVector] = BiosKeyboardRoutine;
  SetBiosWord(memory_, KeyBufferHeadAddress, KeyBufferStart);
  SetBiosWord(memory_, KeyBufferTailAddress, KeyBufferStart);
}

Machine::~Machine() { memory_.AttachVideoWindow(nullptr); }

// --- Host ------------------------------------------------------------------------------------

void Machine::AttachHost(HostPort* host) {
  // The clock stays monotonic across a change of host, and the new host sees a frame at once.
  if (host_ != nullptr) virtualNow_ = std::max(virtualNow_, host_->NowMicros());
  host_ = host;
  nextRefresh_ = 0;
}

FrameView Machine::Frame() { return card_.Frame(); }

void Machine::KeyboardInput(uint8_t byte) { keyboard_.Queue(byte); }

bool Machine::KeyboardInputPending() const { return keyboard_.Pending(); }

uint64_t Machine::NowMicros() { return host_ != nullptr ? host_->NowMicros() : virtualNow_; }

// --- BIOS and DPMI ---------------------------------------------------------------------------

void Machine::Int10(Regs& regs) {
  switch (regs.AH()) {
    case 0x00:
      card_.SetVgaMode(regs.AL());
      ModeChanged();
      break;
    case 0x02:
      console_.SetCursor(regs.BH(), regs.DH(), regs.DL());
      break;
    case 0x4F:
      if (card_.Vbe(regs)) ModeChanged();
      break;
    default:
      break;
  }
}

void Machine::Int16(Regs& regs) {
  if (regs.AH() == 0x00) WaitForBiosKey(regs);
}

void Machine::WaitForBiosKey(Regs& regs) {
  for (;;) {
    DeliverInterrupts();
    uint16_t head = BiosWord(memory_, KeyBufferHeadAddress);
    if (head != BiosWord(memory_, KeyBufferTailAddress)) {
      regs.AX = BiosWord(memory_, BiosDataArea + head);
      SetBiosWord(memory_, KeyBufferHeadAddress, NextInKeyBuffer(head));
      return;
    }
    if (host_ == nullptr && !keyboard_.Pending()) {
      regs.AX = 0;
      return;
    }
    Idle();
  }
}

void Machine::ModeChanged() {
  if (!card_.Graphics()) console_.TextModeEntered();
  nextRefresh_ = 0;
  if (host_ != nullptr) host_->VideoModeChanged(Frame());
}

bool Machine::SimulateRealModeInterrupt(uint8_t interrupt, uint8_t /*flags*/,
                                        uint16_t /*stackWords*/, RealModeRegs& rm) {
  if (interrupt != 0x10) return false;
  Regs regs;
  regs.AX = uint16_t(rm.EAX);
  regs.BX = uint16_t(rm.EBX);
  regs.CX = uint16_t(rm.ECX);
  regs.DX = uint16_t(rm.EDX);
  regs.SI = uint16_t(rm.ESI);
  regs.DI = uint16_t(rm.EDI);
  regs.BP = uint16_t(rm.EBP);
  regs.DS = rm.DS;
  regs.ES = rm.ES;
  Int10(regs);
  SetLow16(rm.EAX, regs.AX);
  SetLow16(rm.EBX, regs.BX);
  SetLow16(rm.ECX, regs.CX);
  SetLow16(rm.EDX, regs.DX);
  SetLow16(rm.ESI, regs.SI);
  SetLow16(rm.EDI, regs.DI);
  SetLow16(rm.EBP, regs.BP);
  rm.DS = regs.DS;
  rm.ES = regs.ES;
  rm.Flags = uint16_t((rm.Flags & ~1u) | (regs.Carry ? 1u : 0u));
  return true;
}

void Machine::CallFar(uint16_t selector, uint16_t offset, Regs& regs) {
  DescriptorImage image;
  std::string target = Hex(selector, 4) + ":" + Hex(offset, 4);
  if (!memory_.GetDescriptor(selector, image)) {
    RaiseFault("far call to " + target + ": the selector is not valid");
  }
  if ((image.Bytes[5] & 0x08) == 0)
    RaiseFault("far call to " + target + " through a data selector");
  if (offset > image.EffectiveLimit()) RaiseFault("far call to " + target + " beyond the limit");
  uint32_t linear = image.Base() + offset;
  if (linear != 0 && linear == card_.WindowFunctionLinear()) {
    card_.WindowFunction(regs);
    return;
  }
  RaiseFault("far call to " + target + " (linear " + Hex(linear, 8) + "h), where no code is");
}

// --- Ports and interrupts --------------------------------------------------------------------

uint8_t Machine::In(uint16_t port) {
  DeliverInterrupts();
  ServiceDisplay();
  switch (port) {
    case KeyboardDataPort:
      return keyboard_.ReadData();
    case PortB:
      return keyboard_.PortB();
    case MiscOutputReadPort:
      return miscOutput_;
    case InputStatusPort: {
      retracePolled_ = true;
      uint8_t status = RetraceStatus(NowMicros());
      if (status == lastRetraceStatus_) {
        // Nothing has changed since the last poll: the time until the bit changes passes
        // after this read, so the next poll sees the change (and a wait for the end of one
        // retrace and the start of the next misses neither).
        WaitOnHost(NextRetraceChange(NowMicros()));
        ServiceDisplay();
      }
      lastRetraceStatus_ = status;
      return status;
    }
    default:
      return 0xFF;
  }
}

void Machine::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case PicCommandPort:
      if (value == EndOfInterrupt) keyboardInService_ = false;
      break;
    case PortB:
      keyboard_.SetPortB(value);
      break;
    case MiscOutputWritePort:
      miscOutput_ = value;
      break;
    case DacWriteIndexPort:
      card_.DacWriteIndex(value);
      break;
    case DacDataPort:
      card_.DacData(value);
      break;
    default:
      break;
  }
}

void Machine::DisableInterrupts() { interruptsEnabled_ = false; }

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

void Machine::DeliverInterrupts() {
  while (interruptsEnabled_ && keyboardRequest_ && !keyboardInService_) {
    keyboardRequest_ = false;
    keyboardInService_ = true;
    // The processor enters the routine with interrupts off; its IRET turns them on again.
    // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a guard of this block only
    struct FlagsRestore {
      bool& Enabled;
      ~FlagsRestore() { Enabled = true; }
    } restore{interruptsEnabled_};
    interruptsEnabled_ = false;
    if (InterruptHandler handler = vectors_[KeyboardVector]) handler();
  }
}

bool Machine::FeedKeyboard() {
  if (!keyboard_.Feed()) return false;
  keyboardRequest_ = true;
  keyFedSinceIdle_ = true;
  return true;
}

void Machine::Halt() {
  if (!interruptsEnabled_) RaiseFault("HLT with interrupts disabled: the processor never wakes");
  Idle();
}

void Machine::Idle() {
  DeliverInterrupts();
  ServiceDisplay();
  if (FeedKeyboard()) {
    DeliverInterrupts();
    return;
  }
  if (host_ == nullptr) throw QuitRequest{};
  host_->Idle(InputOnlyWait() ? NoDeadline : nextRefresh_);
  FeedKeyboard();
  DeliverInterrupts();
  ServiceDisplay();
}

// The program came back to an idle point having done nothing that shows: no key since the
// last one, no retrace poll (an animation or a reveal waits on time) and no change to the
// frame. Only input can change what happens next, so the host may wait for it with no timer.
// The first idle point after a key still wakes at the refresh: the program may go on to draw.
bool Machine::InputOnlyWait() {
  uint64_t serial = card_.Frame().Serial;
  bool quiet = !retracePolled_ && !keyFedSinceIdle_ && serial == idleSerial_;
  retracePolled_ = false;
  keyFedSinceIdle_ = false;
  idleSerial_ = serial;
  return quiet;
}

void Machine::WaitOnHost(uint64_t deadline) {
  if (host_ != nullptr) {
    host_->Idle(deadline);
  } else if (deadline > virtualNow_) {
    virtualNow_ = deadline;
  }
}

// --- Display timing --------------------------------------------------------------------------

void Machine::ServiceDisplay() {
  uint64_t now = NowMicros();
  if (now < nextRefresh_) return;
  nextRefresh_ = NextRefreshAfter(now);
  if (host_ != nullptr) {
    host_->Refresh(Frame());
    host_->Poll();
  }
}

uint8_t Machine::RetraceStatus(uint64_t now) const {
  uint64_t phase = now * card_.RefreshRateHz() % FrameUnits;
  return phase < RetraceUnits ? RetraceBits : 0;
}

uint64_t Machine::NextRetraceChange(uint64_t now) const {
  uint64_t rate = card_.RefreshRateHz();
  uint64_t scaled = now * rate;
  uint64_t frameStart = scaled / FrameUnits * FrameUnits;
  uint64_t boundary =
      scaled - frameStart < RetraceUnits ? frameStart + RetraceUnits : frameStart + FrameUnits;
  return (boundary + rate - 1) / rate;
}

uint64_t Machine::NextRefreshAfter(uint64_t now) const {
  uint64_t rate = card_.RefreshRateHz();
  uint64_t boundary = (now * rate / FrameUnits + 1) * FrameUnits;
  return (boundary + rate - 1) / rate;
}

// --- The current machine ---------------------------------------------------------------------

Machine& Pc() {
  if (current == nullptr) RaiseFault("no machine is running");
  return *current;
}

MachineScope::MachineScope(Machine& machine) : previous_(current) { current = &machine; }

MachineScope::~MachineScope() { current = previous_; }

}  // namespace platform
