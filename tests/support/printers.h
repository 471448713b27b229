#pragma once
// How the values the tests compare print when a comparison fails: GoogleTest finds these by
// the type's namespace, and without them shows a struct as its raw bytes. Every test that
// compares one of these types sees this header (through test_machine.h), so that every test
// program prints a type one way.
#include <cstdio>
#include <ostream>
#include <string>

#include "app/list_window.h"
#include "gfx/png_file.h"
#include "gfx/vesa_screen.h"
#include "platform/archive_source.h"
#include "platform/screen_text.h"
#include "platform/video_card.h"

namespace testing_support {

// "0x7F00": window positions, banks and make codes read best in hex, as a BIOS listing has them.
inline std::string HexWord(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

inline std::string HexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace testing_support

namespace platform {

inline void PrintTo(WindowRoute route, std::ostream* os) {
  *os << (route == WindowRoute::Int10 ? "INT 10h" : "far call");
}

// "window move {A to 0x0003, INT 10h}"
inline void PrintTo(const WindowMove& move, std::ostream* os) {
  *os << "window move {" << (move.Window == 0 ? "A" : "B") << " to "
      << testing_support::HexWord(move.Position) << ", ";
  PrintTo(move.Route, os);
  *os << "}";
}

inline void PrintTo(TextRole role, std::ostream* os) {
  static const char* const names[] = {"Heading", "Entry", "Selected", "Line", "Message"};
  auto index = static_cast<size_t>(role);
  *os << (index < std::size(names) ? names[index] : "TextRole?");
}

inline void PrintTo(ScreenKind kind, std::ostream* os) {
  static const char* const names[] = {"None", "List", "Menu", "Article", "About", "Credits"};
  auto index = static_cast<size_t>(kind);
  *os << (index < std::size(names) ? names[index] : "ScreenKind?");
}

// A magazine's files a test expected none of.
inline void PrintTo(const MemberSource& source, std::ostream* os) {
  *os << "member source {" << source.Members().size() << " members}";
}

// An archive a test expected to be refused: what it holds and left out.
inline void PrintTo(const ArchiveSource& source, std::ostream* os) {
  *os << "archive source {" << source.Members().size() << " members, " << source.Problems().size()
      << " left out}";
}

}  // namespace platform

namespace gfx {

// "#FC5400"
inline void PrintTo(const Rgb& colour, std::ostream* os) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.Red, colour.Green, colour.Blue);
  *os << text;
}

// A screen a test expected to be gone: its size and the banks it shows.
inline void PrintTo(const VesaScreen& screen, std::ostream* os) {
  *os << "VesaScreen {" << screen.Width << " x " << screen.Height << ", write bank "
      << testing_support::HexWord(screen.WriteBank) << ", read bank "
      << testing_support::HexWord(screen.ReadBank) << "}";
}

}  // namespace gfx

namespace app {

inline void PrintTo(ListChange change, std::ostream* os) {
  static const char* const names[] = {"None", "Row", "Scroll", "Page"};
  auto index = static_cast<size_t>(change);
  *os << (index < std::size(names) ? names[index] : "ListChange?");
}

}  // namespace app
