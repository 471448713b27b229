// make_icon: the desktop icon, cut at build time from the title art. A square of the picture is
// scaled by area (each icon pixel is the mean of the picture's area it covers; larger than the
// square, each icon pixel takes the picture's pixel under it) and written as an RGBA PNG per
// size.
//
//   make_icon INPUT.png LEFT TOP SIDE OUTPUT-PREFIX SIZE...
//
// writes OUTPUT-PREFIX + SIZE + ".png" for each size (e.g. icon-48.png for the prefix "icon-").
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgba;  // four bytes a pixel, row after row
};

bool ReadPicture(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  picture.Width = int(image.width);
  picture.Height = int(image.height);
  picture.Rgba.resize(PNG_IMAGE_SIZE(image));
  bool read = png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

// The square (left, top, side) of the picture averaged down to size x size.
std::vector<uint8_t> Scaled(const Picture& picture, int left, int top, int side, int size) {
  std::vector<uint8_t> out(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int x0 = left + x * side / size, x1 = left + (x + 1) * side / size;
      int y0 = top + y * side / size, y1 = top + (y + 1) * side / size;
      if (x1 == x0) ++x1;
      if (y1 == y0) ++y1;
      long sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          const uint8_t* in = &picture.Rgba[(size_t(sy) * picture.Width + size_t(sx)) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += in[c];
        }
      }
      long count = long(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 4; ++c) {
        out[(size_t(y) * size + size_t(x)) * 4 + size_t(c)] = uint8_t(sum[c] / count);
      }
    }
  }
  return out;
}

bool WriteIcon(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size);
  image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGBA;
  std::string temporary = path + ".tmp";
  bool written =
      png_image_write_to_file(&image, temporary.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: make_icon INPUT.png LEFT TOP SIDE OUTPUT-PREFIX SIZE...\n");
    return 2;
  }
  Picture picture;
  if (!ReadPicture(argv[1], picture)) {
    std::fprintf(stderr, "make_icon: %s: cannot read the picture\n", argv[1]);
    return 1;
  }
  int left = std::atoi(argv[2]), top = std::atoi(argv[3]), side = std::atoi(argv[4]);
  if (left < 0 || top < 0 || side < 1 || left + side > picture.Width ||
      top + side > picture.Height) {
    std::fprintf(stderr, "make_icon: the square lies outside the %dx%d picture\n", picture.Width,
                 picture.Height);
    return 1;
  }
  for (int i = 6; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    std::string path = std::string(argv[5]) + argv[i] + ".png";
    if (size < 1 || size > 4 * side ||
        !WriteIcon(path, Scaled(picture, left, top, side, size), size)) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
