// Arbitrary packed images (a damaged font's glyphs) put anywhere on the banked screen, and
// arbitrary clipped lines, on every card and mode. The screen must draw what falls on it and
// stop at the end of the image: a protection fault, a hang or a sanitizer report is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/graphics_unit.h"
#include "gfx/vesa_screen.h"
#include "platform/machine.h"
#include "sys/huge_memory.h"

namespace {

constexpr uint16_t Modes[] = {0x13, 0x101, 0x103, 0x105};

// One emulated PC per card, kept from input to input; it is the current machine only while
// it runs an input (and while its screen is made and disposed of).
struct Rig {
  explicit Rig(std::string_view card) : Machine(ConfigFor(card)) {
    platform::MachineScope scope(Machine);
    // Every fresh machine gives segment A000h the same selector, so FrameSel fits them all.
    gfx::StartGraphicsUnit();
    Screen = std::make_unique<gfx::VesaScreen>();
    Screen->Detect();
  }
  ~Rig() {
    platform::MachineScope scope(Machine);
    Screen.reset();
  }
  static platform::MachineConfig ConfigFor(std::string_view card) {
    platform::MachineConfig config;
    config.Card = std::string(card);
    config.MemorySettings.Ceiling = 16u << 20;
    return config;
  }
  platform::Machine Machine;
  std::unique_ptr<gfx::VesaScreen> Screen;
  uint16_t Mode = 0;
};

// Every card the machine offers, in the platform's order: with five cards an input's first
// byte picks the card by its remainder and the mode by its quotient.
std::span<const platform::CardProfile> Cards() { return platform::CardProfiles(); }

Rig& RigFor(uint8_t selector) {
  static std::vector<std::unique_ptr<Rig>> rigs(Cards().size());
  std::unique_ptr<Rig>& rig = rigs[selector % rigs.size()];
  if (!rig) rig = std::make_unique<Rig>(Cards()[selector % rigs.size()].Name);
  return *rig;
}

uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  Rig& rig = RigFor(data[0]);
  platform::MachineScope scope(rig.Machine);  // the rigs take turns as the current machine
  uint16_t mode = Modes[(data[0] / Cards().size()) % 4];
  if (rig.Mode != mode) {
    rig.Screen->SetMode(mode);
    rig.Mode = mode;
  }
  gfx::VesaScreen& screen = *rig.Screen;
  // Positions near the right and bottom edges are the interesting ones.
  uint16_t x = uint16_t(screen.MaxX - (Word(data + 1) % (screen.Width + 64)) + 32);
  uint16_t y = uint16_t(screen.MaxY - (Word(data + 3) % (screen.Height + 64)) + 32);
  screen.ClipLine(int16_t(Word(data + 5)), int16_t(Word(data + 7)), int16_t(Word(data + 1)),
                  int16_t(Word(data + 3)), data[9]);

  const uint8_t* image = data + 10;
  uint32_t imageSize = uint32_t(size - 10);
  uint16_t block = 0;
  sys::HugeAlloc(block, int32_t(imageSize));
  if (block == 0) return 0;
  std::memcpy(sys::HugeWritable(sys::HugePtr{0, block}, imageSize), image, imageSize);
  screen.PutPacked(x, y, sys::HugePtr{0, block});
  sys::HugeFree(block);
  return 0;
}
