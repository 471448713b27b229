#include "tools/mrz/picture/palette_quantise.h"

#include <libimagequant.h>

#include <memory>

namespace mrz {
namespace {

// libimagequant reads the pixels as bytes: red, green, blue, alpha.
static_assert(sizeof(Rgba) == 4 && alignof(Rgba) == 1);

// The three libimagequant objects, each freed by its own function.
struct AttrFree {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageFree {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultFree {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// The reader's DAC keeps six bits of each channel: the two lowest are no use to the palette.
inline constexpr int DacDroppedBits = 2;
// Pictures are small and converted once: the slowest, most careful search.
inline constexpr int CarefulSpeed = 1;

std::string Reason(liq_error status) {
  return status == LIQ_OUT_OF_MEMORY
             ? "out of memory"
             : "the colours cannot be reduced (error " + std::to_string(int(status)) + ")";
}

}  // namespace

std::optional<QuantisedPicture> Quantise(const QuantiseRequest& request, std::string& error) {
  std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
  if (!attr) {
    error = Reason(LIQ_OUT_OF_MEMORY);
    return std::nullopt;
  }
  liq_error status = liq_set_max_colors(attr.get(), int(request.MaxColours));
  if (status == LIQ_OK) status = liq_set_speed(attr.get(), CarefulSpeed);
  if (status == LIQ_OK) status = liq_set_min_posterization(attr.get(), DacDroppedBits);
  std::unique_ptr<liq_image, ImageFree> image(
      status != LIQ_OK ? nullptr
                       : liq_image_create_rgba(attr.get(), request.Pixels->data(),
                                               int(request.Width), int(request.Height), 0));
  if (status == LIQ_OK && !image) status = LIQ_OUT_OF_MEMORY;
  liq_color fixed{request.Fixed.Red, request.Fixed.Green, request.Fixed.Blue, 255};
  if (status == LIQ_OK) status = liq_image_add_fixed_color(image.get(), fixed);
  liq_result* made = nullptr;
  if (status == LIQ_OK) status = liq_image_quantize(image.get(), attr.get(), &made);
  std::unique_ptr<liq_result, ResultFree> result(made);
  if (status == LIQ_OK) status = liq_set_dithering_level(result.get(), request.Dither ? 1.0f : 0);

  QuantisedPicture picture;
  picture.Indices.resize(size_t(request.Width) * request.Height);
  if (status == LIQ_OK) {
    status = liq_write_remapped_image(result.get(), image.get(), picture.Indices.data(),
                                      picture.Indices.size());
  }
  if (status != LIQ_OK) {
    error = Reason(status);
    return std::nullopt;
  }
  // The palette as it stands after the remapping, which refines it.
  const liq_palette* palette = liq_get_palette(result.get());
  picture.FixedEntry = palette->count;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& colour = palette->entries[i];
    picture.Palette.push_back({colour.r, colour.g, colour.b});
    if (picture.FixedEntry == palette->count && picture.Palette.back() == request.Fixed) {
      picture.FixedEntry = i;
    }
  }
  return picture;
}

}  // namespace mrz
