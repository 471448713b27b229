#include "tools/mrz/picture/palette_house.h"

#include <cstdint>
#include <map>
#include <set>

#include "tools/mrz/picture/palette_quantise.h"

namespace mrz {
namespace {

// A 6-bit DAC value as an 8-bit intensity that the reader shifts back to the same value.
uint8_t Expand(uint8_t sixBits) { return uint8_t(sixBits << 2 | sixBits >> 4); }

gfx::Rgb Dac(uint8_t red, uint8_t green, uint8_t blue) {
  return gfx::Rgb{Expand(red), Expand(green), Expand(blue)};
}

bool FitsAsItIs(const gfx::IndexedImage& image) {
  for (uint8_t index : image.Pixels) {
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

// Whether a pixel stands for the background: less than half opaque, or of its colour.
bool ShowsBackground(const Rgba& pixel, gfx::Rgb background) {
  return !Opaque(pixel) || gfx::Rgb{pixel.Red, pixel.Green, pixel.Blue} == background;
}

HousePicture EmptyHousePicture(const Art& art, gfx::Rgb background) {
  HousePicture picture;
  picture.Width = art.Width;
  picture.Height = art.Height;
  picture.Palette = HousePalette(background);
  return picture;
}

// The art's distinct colours other than the background, in the order they first appear; none
// when there are more than the art entries hold.
std::optional<std::vector<gfx::Rgb>> FewColours(const Art& art, gfx::Rgb background) {
  std::set<uint32_t> seen;
  std::vector<gfx::Rgb> colours;
  for (const Rgba& pixel : art.Pixels) {
    gfx::Rgb colour{pixel.Red, pixel.Green, pixel.Blue};
    if (ShowsBackground(pixel, background) || !seen.insert(Packed(colour)).second) continue;
    if (colours.size() == House::ArtEntryCount) return std::nullopt;
    colours.push_back(colour);
  }
  return colours;
}

// The art entries, in order, for the first COUNT colours of a palette.
std::vector<uint8_t> ArtEntries(size_t count) {
  std::vector<uint8_t> entries;
  for (unsigned i = 0; i < 256 && entries.size() < count; ++i) {
    if (IsArtEntry(i)) entries.push_back(uint8_t(i));
  }
  return entries;
}

// Few enough colours for the art entries: each keeps an entry of its own.
HousePicture KeepColours(const Art& art, gfx::Rgb background,
                         const std::vector<gfx::Rgb>& colours) {
  HousePicture picture = EmptyHousePicture(art, background);
  std::vector<uint8_t> entries = ArtEntries(colours.size());
  std::map<uint32_t, uint8_t> entryOf;
  for (size_t i = 0; i < colours.size(); ++i) {
    picture.Palette[entries[i]] = colours[i];
    entryOf[Packed(colours[i])] = entries[i];
  }
  picture.Indices.reserve(art.Pixels.size());
  for (const Rgba& pixel : art.Pixels) {
    picture.Indices.push_back(ShowsBackground(pixel, background)
                                  ? House::Background
                                  : entryOf[Packed({pixel.Red, pixel.Green, pixel.Blue})]);
  }
  return picture;
}

// Too many colours: libimagequant chooses the art entries' colours, the background kept as
// one of them, and maps the pixels to them.
std::optional<HousePicture> ReduceColours(const Art& art, gfx::Rgb background, bool dither,
                                          std::string& error) {
  std::vector<Rgba> flat(art.Pixels.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    const Rgba& pixel = art.Pixels[i];
    flat[i] = Opaque(pixel) ? Rgba{pixel.Red, pixel.Green, pixel.Blue, 255}
                            : Rgba{background.Red, background.Green, background.Blue, 255};
  }
  QuantiseRequest request{art.Width,  art.Height, &flat, House::ArtEntryCount + 1,
                          background, dither};
  std::optional<QuantisedPicture> reduced = Quantise(request, error);
  if (!reduced) return std::nullopt;

  HousePicture picture = EmptyHousePicture(art, background);
  std::vector<uint8_t> entries = ArtEntries(reduced->Palette.size());
  std::vector<uint8_t> houseIndex(reduced->Palette.size(), House::Background);
  size_t next = 0;
  for (size_t i = 0; i < reduced->Palette.size(); ++i) {
    if (i == reduced->FixedEntry || next == entries.size()) continue;
    houseIndex[i] = entries[next++];
    picture.Palette[houseIndex[i]] = reduced->Palette[i];
  }
  picture.Indices.reserve(art.Pixels.size());
  for (size_t i = 0; i < art.Pixels.size(); ++i) {
    picture.Indices.push_back(ShowsBackground(art.Pixels[i], background)
                                  ? House::Background
                                  : houseIndex[reduced->Indices[i]]);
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

std::optional<HousePicture> FitToHousePalette(const Art& art, const HouseFit& fit,
                                              std::string& error) {
  if (art.Indexed && FitsAsItIs(art.Image)) return KeepIndices(art, fit.Background);
  gfx::Rgb background = fit.Background.value_or(gfx::Rgb{0, 0, 0});
  if (std::optional<std::vector<gfx::Rgb>> colours = FewColours(art, background)) {
    return KeepColours(art, background, *colours);
  }
  return ReduceColours(art, background, fit.Dither, error);
}

}  // namespace mrz
