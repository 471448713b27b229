#pragma once
// Pictures compared pixel by pixel, with failures that say what differed: the first differing
// pixel in screen coordinates, both colours (the index, and its RGB where the palette is
// known), how many pixels differ, and a difference picture written beside the test's output:
// $MARZIPLEX_BUILD/test-output/<Suite>.<Test>-diff.png (-diff-2.png for a second one in the
// same test), the differing pixels in bright magenta over a dimmed grey copy of the expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "platform/file_writer.h"
#include "platform/host_port.h"
#include "support/printers.h"
#include "support/test_machine.h"

namespace testing_support {

// A picture's indices seen through a window of it: Width x Height pixels from Pixels, Stride
// apart, and the palette they stand for when one is known. Left and Top say where the window's
// first pixel lies on the screen, so that a message names the pixel a person would look at.
struct PixelView {
  const uint8_t* Pixels = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  size_t Stride = 0;
  std::optional<gfx::PngPalette> Palette;
  uint32_t Left = 0;
  uint32_t Top = 0;

  uint8_t At(uint32_t x, uint32_t y) const { return Pixels[y * Stride + x]; }
  // The area of the picture from (left, top) of width x height, in screen coordinates.
  PixelView Area(uint32_t left, uint32_t top, uint32_t width, uint32_t height) const {
    PixelView area = *this;
    area.Pixels = Pixels + size_t(top - Top) * Stride + (left - Left);
    area.Width = width;
    area.Height = height;
    area.Left = left;
    area.Top = top;
    return area;
  }
};

// Pixels row after row, width to a row, at (left, top) of the screen (the vector must outlive
// the view).
inline PixelView ViewOf(const std::vector<uint8_t>& pixels, uint32_t width,
                        std::optional<gfx::PngPalette> palette = std::nullopt, uint32_t left = 0,
                        uint32_t top = 0) {
  uint32_t height = width == 0 ? 0 : uint32_t(pixels.size() / width);
  return PixelView{pixels.data(), width, height, width, palette, left, top};
}

// A screenshot, with the palette it was saved with.
inline PixelView ViewOf(const gfx::IndexedImage& image) {
  return ViewOf(image.Pixels, image.Width, image.Palette);
}

// The VGA DAC's 6-bit levels as the palette a screenshot of them carries. A DAC still all
// black was never set and says nothing of the colours: none, and pictures show their indices.
inline std::optional<gfx::PngPalette> PaletteOfDac(const uint8_t* dac) {
  if (std::all_of(dac, dac + 768, [](uint8_t level) { return level == 0; })) return std::nullopt;
  gfx::PngPalette palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {gfx::WidenDacLevel(dac[3 * i]), gfx::WidenDacLevel(dac[3 * i + 1]),
                  gfx::WidenDacLevel(dac[3 * i + 2])};
  }
  return palette;
}

// The visible frame of the emulated card, in the colours its DAC holds.
inline PixelView ViewOf(const platform::FrameView& frame) {
  return PixelView{frame.Vram, frame.Width, frame.Height, frame.BytesPerLine,
                   PaletteOfDac(frame.Dac)};
}

// "254 (#FCFCFC)", or "254" where no palette is known.
inline std::string ColourName(uint8_t index, const std::optional<gfx::PngPalette>& palette) {
  std::string name = std::to_string(index);
  if (palette) name += " (" + testing::PrintToString((*palette)[index]) + ")";
  return name;
}

// The difference picture: an indexed PNG whose index 0 is bright magenta and whose other
// indices are a grey ramp at a third of its brightness, for the expected pixel's lightness.
inline std::vector<uint8_t> DifferencePixels(const PixelView& expected, const PixelView& actual) {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(expected.Width) * expected.Height);
  for (uint32_t y = 0; y < expected.Height; ++y) {
    for (uint32_t x = 0; x < expected.Width; ++x) {
      uint8_t index = expected.At(x, y);
      if (index != actual.At(x, y)) {
        pixels.push_back(0);
        continue;
      }
      unsigned light = index;
      if (expected.Palette) {
        const gfx::Rgb& c = (*expected.Palette)[index];
        light = (c.Red * 30u + c.Green * 59u + c.Blue * 11u) / 100u;
      }
      pixels.push_back(uint8_t(1 + light * 254 / 255));
    }
  }
  return pixels;
}

inline gfx::PngPalette DifferencePalette() {
  gfx::PngPalette palette{};
  palette[0] = {255, 0, 255};
  for (unsigned i = 1; i < palette.size(); ++i) {
    auto grey = uint8_t((i - 1) * 255 / 254 / 3);
    palette[i] = {grey, grey, grey};
  }
  return palette;
}

// Writes the difference picture as NAME in the folder test-output below ROOT (made if missing),
// through the one writer; the path written goes to WRITTEN.
[[nodiscard]] inline bool WriteDifferencePicture(const std::filesystem::path& root,
                                                 const std::string& name, const PixelView& expected,
                                                 const PixelView& actual,
                                                 std::filesystem::path& written,
                                                 std::string& error) {
  std::vector<uint8_t> png;
  std::vector<uint8_t> pixels = DifferencePixels(expected, actual);
  if (!gfx::EncodeIndexedPng(expected.Width, expected.Height, pixels.data(), expected.Width,
                             DifferencePalette(), png, error, 1)) {
    return false;
  }
  platform::WriteFolder top;
  platform::WriteFolder output;
  if (!platform::WriteFolder::OpenNamed(root, false, top, error) ||
      !top.OpenBelow("test-output", true, output, error) || !output.WriteFile(name, png, error)) {
    return false;
  }
  written = output.PathOf(name);
  return true;
}

// "<Suite>.<Test>-diff.png" for the running test's first difference picture, "-diff-2.png"
// for its second, and so on; the slashes of parameterised names become underscores.
inline std::string DifferencePictureName() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = test == nullptr ? std::string("outside-a-test")
                                     : std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  static std::map<std::string, int> written;
  int count = ++written[stem];
  return stem + (count == 1 ? "-diff.png" : "-diff-" + std::to_string(count) + ".png");
}

// Succeeds when both pictures are the same size and hold the same indices; the failure says
// where they first differ, in which colours, how many pixels differ, and names the
// difference picture written for it.
inline testing::AssertionResult SamePixels(const PixelView& expected, const PixelView& actual) {
  if (expected.Width != actual.Width || expected.Height != actual.Height) {
    return testing::AssertionFailure()
           << "the pictures differ in size: expected " << expected.Width << " x " << expected.Height
           << " pixels, actual " << actual.Width << " x " << actual.Height;
  }
  uint64_t differ = 0;
  uint32_t firstX = 0;
  uint32_t firstY = 0;
  for (uint32_t y = 0; y < expected.Height; ++y) {
    for (uint32_t x = 0; x < expected.Width; ++x) {
      if (expected.At(x, y) == actual.At(x, y)) continue;
      if (differ++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differ == 0) return testing::AssertionSuccess();
  const std::optional<gfx::PngPalette>& expectedPalette =
      expected.Palette ? expected.Palette : actual.Palette;
  const std::optional<gfx::PngPalette>& actualPalette =
      actual.Palette ? actual.Palette : expected.Palette;
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << differ << " of the " << expected.Width << " x " << expected.Height << " pixels from ("
          << actual.Left << ", " << actual.Top << ") differ; the first at (" << actual.Left + firstX
          << ", " << actual.Top + firstY << "): expected "
          << ColourName(expected.At(firstX, firstY), expectedPalette) << ", actual "
          << ColourName(actual.At(firstX, firstY), actualPalette);
  std::filesystem::path written;
  std::string error;
  if (WriteDifferencePicture(BuildDir(), DifferencePictureName(), expected, actual, written,
                             error)) {
    failure << "\ndifference picture: " << written.string();
  } else {
    failure << "\nno difference picture: " << error;
  }
  return failure;
}

// Succeeds when the pixel at (x, y) of the screen holds COLOUR.
inline testing::AssertionResult PixelIs(const PixelView& view, uint32_t x, uint32_t y,
                                        uint8_t colour) {
  uint8_t shown = view.At(x - view.Left, y - view.Top);
  if (shown == colour) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "pixel (" << x << ", " << y << "): expected " << ColourName(colour, view.Palette)
         << ", actual " << ColourName(shown, view.Palette);
}

}  // namespace testing_support
