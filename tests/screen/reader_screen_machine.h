#pragma once
// A machine with the reader's own screen (app::Screen) in mode 101h, 640 x 480, on the ordinary
// card: for the parts of the reader's screens that draw but need no issue or key script.
#include <memory>

#include "app/magazine.h"
#include "gfx/graphics_unit.h"
#include "screen/screen_machine.h"

namespace testing_support {

struct ReaderScreenMachine {
  explicit ReaderScreenMachine(platform::Memory::Settings memory = {})
      : Machine(Configured(memory)), Scope(Machine) {
    gfx::StartGraphicsUnit();
    app::Screen = std::make_unique<gfx::VesaScreen>();
    app::Screen->Detect();
    app::Screen->SetMode(0x101);
  }
  platform::MachineConfig Configured(platform::Memory::Settings memory) {
    platform::MachineConfig config = CardConfig(Dir, "vbe2");
    config.MemorySettings = memory;
    return config;
  }
  // Rows top to 479 of the frame as shown.
  std::vector<uint8_t> Rows(uint32_t top) {
    platform::FrameView frame = Machine.Frame();
    std::vector<uint8_t> rows;
    for (uint32_t y = top; y < 480; ++y) {
      rows.insert(rows.end(), frame.Vram + y * frame.BytesPerLine,
                  frame.Vram + y * frame.BytesPerLine + 640);
    }
    return rows;
  }

  TempDir Dir;
  platform::Machine Machine;
  platform::MachineScope Scope;
  ProgramStateReset Reset;  // disposes of app::Screen while the machine still runs
};

}  // namespace testing_support
