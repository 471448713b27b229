#pragma once
// A machine with a chosen video card, the graphics unit started and one VesaScreen on it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/graphics_unit.h"
#include "gfx/vesa_screen.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace testing_support {

inline platform::MachineConfig CardConfig(const TempDir& dir, const std::string& card,
                                          std::vector<std::string> parameters = {}) {
  platform::MachineConfig config;
  config.Directory = dir.Path();
  config.Card = card;
  config.Parameters = std::move(parameters);
  return config;
}

struct ScreenMachine {
  explicit ScreenMachine(const std::string& card) : Machine(CardConfig(Dir, card)), Scope(Machine) {
    Machine.Card().KeepWindowLog();
    gfx::StartGraphicsUnit();
    Screen = std::make_unique<gfx::VesaScreen>();
    Screen->Detect();
  }

  std::vector<platform::WindowMove> Log() { return Machine.Card().WindowLog(); }
  void ClearLog() { Machine.Card().ClearWindowLog(); }
  const uint8_t* Vram() { return Machine.Frame().Vram; }
  uint8_t VramAt(uint32_t x, uint32_t y) { return Vram()[y * Machine.Frame().BytesPerLine + x]; }

  TempDir Dir;
  platform::Machine Machine;
  platform::MachineScope Scope;
  ProgramStateReset Reset;
  std::unique_ptr<gfx::VesaScreen> Screen;
};

// What each card does with the banks of a 64 KB granularity-independent drawing.
struct CardCase {
  const char* Card;
  uint16_t Step;  // window positions per 64 KB bank
  platform::WindowRoute Route;
  uint8_t ReadWindow;
};

inline const std::vector<CardCase>& CardCases() {
  static const std::vector<CardCase> cases = {
      {"vbe2", 1, platform::WindowRoute::Int10, 0},
      {"vbe12", 16, platform::WindowRoute::FarCall, 0},
      {"vbe3", 4, platform::WindowRoute::FarCall, 0},
      {"split", 1, platform::WindowRoute::Int10, 1},
      {"vbe2-1mb", 1, platform::WindowRoute::Int10, 0},
  };
  return cases;
}

// The window moves a card makes for a list of (window, 64 KB bank) positions.
inline std::vector<platform::WindowMove> Moves(const CardCase& card,
                                               std::vector<std::pair<uint8_t, uint16_t>> banks) {
  std::vector<platform::WindowMove> moves;
  for (auto [window, bank] : banks) {
    moves.push_back(platform::WindowMove{window, uint16_t(bank * card.Step), card.Route});
  }
  return moves;
}

}  // namespace testing_support
