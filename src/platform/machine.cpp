#include "platform/machine.h"

#include <cstring>

namespace platform {
namespace {
Machine* current = nullptr;
}

Machine::Machine(const MachineConfig& config)
    : memory_(config.MemorySettings), dos_(config.Directory), console_(memory_),
      parameters_(config.Parameters) {
  // The text page starts blank, as DOS leaves it after CLS.
  uint8_t* text = memory_.Conventional(0xB8000, 0x8000);
  for (int i = 0; i < 0x4000; ++i) {
    text[2 * i] = 0x20;
    text[2 * i + 1] = 0x07;
  }
}

Machine::~Machine() = default;

void Machine::Int10(Regs& regs) {
  switch (regs.AH()) {
    case 0x00:
      videoMode_ = regs.AL() & 0x7F;
      break;
    case 0x02:
      console_.SetCursor(regs.BH(), regs.DH(), regs.DL());
      break;
    default:
      break;
  }
}

void Machine::AttachHost(HostPort* host) { host_ = host; }

FrameView Machine::Frame() {
  FrameView frame;
  frame.Mode = videoMode_;
  return frame;
}

void Machine::KeyboardInput(uint8_t byte) { keyQueue_.push_back(byte); }

bool Machine::KeyboardInputPending() const { return !keyQueue_.empty(); }

Machine& Pc() {
  if (current == nullptr) RaiseFault("no machine is running");
  return *current;
}

MachineScope::MachineScope(Machine& machine) : previous_(current) { current = &machine; }

MachineScope::~MachineScope() { current = previous_; }

}  // namespace platform
