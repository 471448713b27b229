/*
 * Turns a picture into palette indices in which the reserved entries hold set colours and the art
 * uses the others. FitToHousePalette either keeps an indexed picture's own indices or has Quantise
 * count the colours, reduce them with MedianCut and match each opaque pixel to the nearest one
 * left. Both ways start from HousePalette and then overwrite art entries only, so IsArtEntry is
 * the test that keeps the reserved entries intact.
 */
#include "tools/mrz/palette_house.h"

#include <cstdint>
#include <map>

#include "tools/mrz/palette_quantise.h"

namespace mrz {
namespace {

// A 6-bit DAC value as an 8-bit intensity that the reader shifts back to the same value.
uint8_t Expand(uint8_t sixBits) { return uint8_t(sixBits << 2 | sixBits >> 4); }

gfx::Rgb Dac(uint8_t red, uint8_t green, uint8_t blue) {
  return gfx::Rgb{Expand(red), Expand(green), Expand(blue)};
}

bool FitsAsItIs(const gfx::IndexedImage& image) {
  for (uint8_t index : image.Pixels) {
    // One pixel on a reserved entry is enough to refuse the picture. Palette entries that no pixel
    // uses are not looked at.
    if (index != House::Background && !IsArtEntry(index)) return false;
  }
  return true;
}

HousePicture KeepIndices(const Art& art, std::optional<gfx::Rgb> background) {
  HousePicture picture;
  picture.Width = art.Width;
  picture.Height = art.Height;
  picture.Indices = art.Image.Pixels;
  picture.Palette = HousePalette(background.value_or(art.Image.Palette[House::Background]));
  for (unsigned i = 0; i < 256; ++i) {
    if (IsArtEntry(i)) picture.Palette[i] = art.Image.Palette[i];
  }
  picture.KeptIndices = true;
  return picture;
}

uint32_t Packed(const gfx::Rgb& colour) {
  return uint32_t(colour.Red) << 16 | uint32_t(colour.Green) << 8 | colour.Blue;
}

bool Opaque(const Rgba& pixel) { return pixel.Alpha >= 128; }

HousePicture Quantise(const Art& art, gfx::Rgb background) {
  // How many pixels show each colour other than the background.
  std::map<uint32_t, ColourCount> counts;
  for (const Rgba& pixel : art.Pixels) {
    gfx::Rgb colour{pixel.Red, pixel.Green, pixel.Blue};
    // Transparent pixels and exact matches of the background end up at index 0 anyway, so counting
    // them would waste an art entry.
    if (!Opaque(pixel) || colour == background) continue;
    ColourCount& entry = counts[Packed(colour)];
    entry.Colour = colour;
    ++entry.Pixels;
  }
  std::vector<ColourCount> colours;
  // The map holds each colour once, which meets MedianCut's demand for distinct colours.
  for (const auto& item : counts) colours.push_back(item.second);
  std::vector<gfx::Rgb> chosen = MedianCut(colours, House::ArtEntryCount);

  HousePicture picture;
  picture.Width = art.Width;
  picture.Height = art.Height;
  picture.Palette = HousePalette(background);
  // Background comes first and the comparison below is strict, so a tie goes to index 0. A colour
  // nearer to the background than to any chosen colour also becomes 0.
  std::vector<uint8_t> candidates = {House::Background};
  size_t next = 0;
  // Art entries beyond the chosen colours stay black and are no candidates, so no pixel is mapped
  // to them.
  for (unsigned i = 0; i < 256 && next < chosen.size(); ++i) {
    if (!IsArtEntry(i)) continue;
    picture.Palette[i] = chosen[next++];
    candidates.push_back(uint8_t(i));
  }

  // Each distinct colour is looked up once.
  std::map<uint32_t, uint8_t> nearest;
  auto indexFor = [&](const gfx::Rgb& colour) {
    auto found = nearest.find(Packed(colour));
    if (found != nearest.end()) return found->second;
    uint8_t best = House::Background;
    uint32_t bestDistance = UINT32_MAX;
    for (uint8_t candidate : candidates) {
      uint32_t distance = ColourDistance(colour, picture.Palette[candidate]);
      if (distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    }
    nearest.emplace(Packed(colour), best);
    return best;
  };
  picture.Indices.reserve(art.Pixels.size());
  for (const Rgba& pixel : art.Pixels) {
    picture.Indices.push_back(Opaque(pixel) ? indexFor({pixel.Red, pixel.Green, pixel.Blue})
                                            : House::Background);
  }
  return picture;
}

}  // namespace

bool IsArtEntry(unsigned index) {
  return (index >= 1 && index < House::WaveFirst) ||
         (index > House::WaveLast && index < House::HighlightFirst);
}

gfx::PngPalette HousePalette(gfx::Rgb background) {
  gfx::PngPalette palette{};
  palette[House::Background] = background;
  // The wave effect's own ramp: 64 + n is blue n, 63 full blue.
  palette[House::WaveFirst] = Dac(0, 0, 63);
  // The last step, n = 63, lands on entry 127. Expand makes 32 into 128 | 2 = 130 and 63 into 252
  // | 3 = 255.
  for (uint8_t n = 0; n < 64; ++n) palette[64 + n] = Dac(0, 0, n);
  palette[House::HighlightFirst] = Dac(36, 22, 4);
  palette[House::HighlightFirst + 1] = Dac(52, 36, 8);
  palette[House::HighlightFirst + 2] = Dac(63, 52, 16);
  palette[House::Unused] = Dac(0, 0, 0);
  palette[House::TextFirst] = Dac(32, 32, 32);
  palette[House::TextFirst + 1] = Dac(48, 48, 48);
  palette[House::TextFirst + 2] = Dac(63, 63, 63);
  return palette;
}

HousePicture FitToHousePalette(const Art& art, std::optional<gfx::Rgb> background) {
  // ReadArt fills Image for indexed files only, so Indexed is tested first. An indexed picture
  // that does not fit goes through its Pixels instead.
  if (art.Indexed && FitsAsItIs(art.Image)) return KeepIndices(art, background);
  return Quantise(art, background.value_or(gfx::Rgb{0, 0, 0}));
}

}  // namespace mrz
