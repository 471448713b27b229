/*
 * Puts hand-made PCX, PNG and palette files through the picture loaders and compares the pixels,
 * palettes and exit statuses that result. Helpers join byte strings into files; the tests write
 * these to the TestMachine's folder and load them by name, or hand packed data straight to
 * DecodePcx in a block of its exact size. The tests keep three outcomes apart: a call that
 * succeeds, a refusal that returns false, and a file cut too short, which ends the program with
 * status 100. A machine has to exist before blocks are allocated, since they come from its memory.
 */
#include "gfx/image_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "platform/fault.h"
#include "support/test_machine.h"
#include "sys/huge_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ExitStatusOf;
using testing_support::TestMachine;

// Lets a test write a file as header + chunk + data. The left operand is taken by value and
// extended, so neither of the caller's vectors changes.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A block holding exactly DATA, so that any read past its end faults.
uint16_t BlockWith(const Bytes& data) {
  // HugeAlloc stores the new selector here; 0 means it got no memory. The caller owns the block
  // and must pass it to HugeFree.
  uint16_t block = 0;
  sys::HugeAlloc(block, int32_t(data.size()));
  EXPECT_NE(block, 0);
  std::memcpy(sys::HugeWritable(sys::HugePtr{0, block}, uint32_t(data.size())), data.data(),
              data.size());
  return block;
}

Bytes PixelsOf(const gfx::Bitmap& bitmap) {
  uint32_t size = uint32_t(bitmap.Width) * bitmap.Height;
  // An empty bitmap has no block behind its selector, so return before asking for its pixels.
  if (size == 0) return {};
  const uint8_t* pixels = sys::HugeReadable(sys::HugePtr{0, bitmap.PixelSel}, size);
  return Bytes(pixels, pixels + size);
}

// The limits are inclusive and stored low byte first from byte 4 on: (10, 20, 13, 21) becomes 10 0
// 20 0 13 0 21 0 and describes a picture of 4 x 2 pixels.
Bytes PcxHeader(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax) {
  Bytes header(128, 0);
  header[0] = 0x0A;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  uint16_t fields[] = {xMin, yMin, xMax, yMax};
  for (int i = 0; i < 4; ++i) {
    header[4 + 2 * i] = uint8_t(fields[i]);
    header[5 + 2 * i] = uint8_t(fields[i] >> 8);
  }
  return header;
}

// A bitmap of WIDTH x HEIGHT filled with FILL, to see what an operation leaves alone.
void Prepare(gfx::Bitmap& bitmap, uint16_t width, uint16_t height, uint8_t fill) {
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(bitmap.Create(width, height));
  sys::HugeFill(sys::HugePtr{0, bitmap.PixelSel}, uint32_t(width) * height, fill);
}

// A byte from C0h up is a run code: its low six bits are the count and the next byte is the
// colour, so C3h 07h gives 7 7 7. A run does not carry over to the next line: with lines of 4, C6h
// 09h gives four 9s, the other two are dropped, and the 02h after it starts line two. C0h still
// consumes its colour byte, which is why 33h does not appear among the pixels.
TEST(DecodePcx, RunsLiteralsAndLineEnds) {
  struct Case {
    const char* what;
    Bytes data;
    // The first two shape the bitmap, the last two the packed picture. Where they differ, the
    // decoder must still consume whole lines of lineWidth but store only what falls inside the
    // bitmap.
    uint16_t width, height, lineWidth, rows;
    Bytes pixels;
  } cases[] = {
      {"runs and literals",
       {0xC3, 0x07, 0x05, 0xC2, 0x01, 0xC2, 0x02},
       4,
       2,
       4,
       2,
       {7, 7, 7, 5, 1, 1, 2, 2}},
      {"a run is cut at its line's end",
       {0xC6, 0x09, 0x02, 0x03, 0x04, 0x05},
       4,
       2,
       4,
       2,
       {9, 9, 9, 9, 2, 3, 4, 5}},
      {"BFh is a literal, C0h writes nothing, C1h is a run of one",
       {0xBF, 0xC0, 0x33, 0xC1, 0xBF, 0x05, 0x06},
       4,
       1,
       4,
       1,
       {0xBF, 0xBF, 0x05, 0x06}},
      {"data ending inside a line", {0xC3, 0x07}, 4, 2, 4, 2, {7, 7, 7, 0, 0, 0, 0, 0}},
      {"data ending on a run code", {0x01, 0x02, 0xC3}, 4, 1, 4, 1, {1, 2, 0, 0}},
      {"lines and rows beyond the bitmap stay outside it",
       {0xC4, 0x01, 0xC4, 0x02, 0x03},
       2,
       1,
       4,
       3,
       {1, 1}},
      {"no rows", {0x05}, 2, 1, 2, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(c.width, c.height));
    uint16_t source = BlockWith(c.data);
    bitmap.DecodePcx(sys::HugePtr{0, source}, c.lineWidth, c.rows);
    EXPECT_EQ(PixelsOf(bitmap), c.pixels) << c.what;
    sys::HugeFree(source);
  }
}

TEST(DecodePcx, ReadsToTheExactEndOfABlockOverOneMegabyte) {
  // Above 1 MB a block's limit counts whole pages; the decoder must still stop at its last
  // byte. 1100 full lines of 1000 literals and one pixel of the next line.
  TestMachine pc;
  // That is 1100001 bytes, beyond the 1048576 of a megabyte. All are below C0h, so each one is a
  // literal pixel.
  Bytes data(1000 * 1100 + 1, 0x01);
  data.back() = 0x07;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(1000, 1102));
  uint16_t source = BlockWith(data);
  // 1102 lines are asked for but the data ends one pixel into row 1100, so the end of the block
  // has to stop the decoder, not the row count.
  bitmap.DecodePcx(sys::HugePtr{0, source}, 1000, 1102);
  Bytes pixels = PixelsOf(bitmap);
  EXPECT_EQ(pixels[1000 * 1100 - 1], 1);
  EXPECT_EQ(pixels[1000 * 1100], 7);
  // The pixel after the last data byte keeps the zero it had from Create.
  EXPECT_EQ(pixels[1000 * 1100 + 1], 0);
  sys::HugeFree(source);
}

TEST(DecodePcx, WritesNothingIntoABitmapWithoutItsOwnBlock) {
  TestMachine pc;
  gfx::Bitmap empty;
  uint16_t source = BlockWith({0xC4, 0x01});
  empty.DecodePcx(sys::HugePtr{0, source}, 4, 1);  // no block to write to: no fault
  EXPECT_EQ(empty.Kind, gfx::KindEmpty);
  sys::HugeFree(source);
}

// A signature counts only when complete: a PNG start with its eighth byte wrong is Unknown.
// "BMQUORBIX" is a Bmp because its first two bytes already decide it.
TEST(ImageType, FirstBytesInOrder) {
  struct Case {
    Bytes start;
    uint8_t type;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, gfx::ImageCode::Png},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00}, gfx::ImageCode::Unknown},
      {{0x89, 'P', 'N', 'G'}, gfx::ImageCode::Unknown},
      {Text("BM"), gfx::ImageCode::Bmp},
      {Text("BMQUORBIX"), gfx::ImageCode::Bmp},
      {Text("QUORBIX"), gfx::ImageCode::Quorbix},
      {Text("QUORBIZ"), gfx::ImageCode::Unknown},
      {Text("GIF89a"), gfx::ImageCode::Gif},
      {Text("FORM"), gfx::ImageCode::Iff},
      {Text("FOR"), gfx::ImageCode::Unknown},
      {{0x0A, 0x05, 0x01, 0x08}, gfx::ImageCode::Pcx},
      {{0x0B}, gfx::ImageCode::Unknown},
  };
  gfx::Bitmap bitmap;
  for (const Case& c : cases) {
    Bytes header = c.start;
    // ImageType receives a bare pointer without a length, so short starts are padded to a whole
    // header. "FOR" is thus followed by a zero and cannot match "FORM".
    header.resize(128, 0);
    EXPECT_EQ(bitmap.ImageType(header.data()), c.type)
        << std::string(c.start.begin(), c.start.end());
  }
}

TEST(SwapLong, ReversesTheBytes) {
  const uint8_t length[4] = {0x00, 0x00, 0x03, 0x00};  // in file order
  uint32_t inMemory = 0;
  // On a little-endian host this copy gives 00030000h; swapped it is 300h, or 768, the value the
  // four bytes spell with the high byte first.
  std::memcpy(&inMemory, length, 4);
  EXPECT_EQ(gfx::SwapLong(inMemory), 768u);
  EXPECT_EQ(gfx::SwapLong(0x12345678), 0x78563412u);
  EXPECT_EQ(gfx::SwapLong(gfx::SwapLong(0xCAFEF00D)), 0xCAFEF00Du);
}

TEST(LoadImage, RecreatesTheBitmapWithThePicturesSize) {
  TestMachine pc;
  // Xmin and Ymin need not be 0: the size is Xmax - Xmin + 1 by Ymax - Ymin + 1.
  pc.Dir.WriteFile("SMALL.PCX",
                   PcxHeader(10, 20, 13, 21) + Bytes{0xC3, 0x07, 0x05, 0xC2, 0x01, 0xC2, 0x02});
  Bytes runs;
  for (int row = 0; row < 20; ++row) runs = runs + Bytes{0xFE, uint8_t(row)};  // 62 for 30
  pc.Dir.WriteFile("LARGE.PCX", PcxHeader(0, 0, 29, 19) + runs);
  gfx::Bitmap bitmap;
  // The old size and the 55h filling must both be gone after the first load.
  Prepare(bitmap, 10, 10, 0x55);

  // The file was written as SMALL.PCX: names are matched without regard to case, as in DOS.
  ASSERT_TRUE(bitmap.LoadImage("small.pcx"));
  EXPECT_EQ(bitmap.Width, 4);
  EXPECT_EQ(bitmap.Height, 2);
  EXPECT_EQ(bitmap.MaxX, 3);
  EXPECT_EQ(bitmap.MaxY, 1);
  EXPECT_EQ(bitmap.Kind, gfx::KindOwning);
  EXPECT_EQ(PixelsOf(bitmap), (Bytes{7, 7, 7, 5, 1, 1, 2, 2}));

  // Loads over a bitmap that already owns a picture, this time a smaller one. The block count at
  // the end shows that the earlier blocks were released.
  ASSERT_TRUE(bitmap.LoadImage("LARGE.PCX"));
  EXPECT_EQ(bitmap.Width, 30);
  EXPECT_EQ(bitmap.Height, 20);
  Bytes pixels = PixelsOf(bitmap);
  ASSERT_EQ(pixels.size(), 600u);
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(Bytes(pixels.begin() + row * 30, pixels.begin() + row * 30 + 30), Bytes(30, row));
  }
  EXPECT_EQ(pc.Machine.Mem().BlocksInUse(), 1u);  // the bitmap's own block, nothing else
}

TEST(LoadImage, TruncatedPictureDataLeavesTheRestZero) {
  TestMachine pc;
  pc.Dir.WriteFile("CUT.PCX", PcxHeader(0, 0, 3, 1) + Bytes{0xC3, 0x07});
  gfx::Bitmap bitmap;
  // Data that ends early is no failure: the header promises 4 x 2 pixels, C3h 07h supplies three,
  // and the load still returns true.
  ASSERT_TRUE(bitmap.LoadImage("CUT.PCX"));
  EXPECT_EQ(PixelsOf(bitmap), (Bytes{7, 7, 7, 0, 0, 0, 0, 0}));
}

TEST(LoadImage, OtherRecognisedTypesLeaveTheBitmapAsItWas) {
  TestMachine pc;
  pc.Dir.WriteFile("PIC.GIF", Text("GIF89a") + Bytes(200, 0x0A));
  pc.Dir.WriteFile("PIC.BMP", Text("BM") + Bytes(200, 0xFF));
  gfx::Bitmap bitmap;
  Prepare(bitmap, 3, 2, 0x44);
  for (const char* name : {"PIC.GIF", "PIC.BMP"}) {
    // True here does not mean that a picture was loaded: the type was recognised but nothing was
    // decoded, and the bitmap keeps its size and pixels.
    EXPECT_TRUE(bitmap.LoadImage(name)) << name;
    EXPECT_EQ(bitmap.Width, 3) << name;
    EXPECT_EQ(PixelsOf(bitmap), Bytes(6, 0x44)) << name;
  }
  EXPECT_EQ(pc.Machine.Mem().BlocksInUse(), 1u);  // the file's block was released
}

// Sizes are computed in 16 bits, so a limit of FFFFh from 0 gives 65536, which wraps to 0, and
// Xmax 4 below Xmin 5 gives 0 as well. Ymax 1200 from 0 makes 1201 rows, one more than a bitmap
// can have. The refusal has to come before the old picture is given up, or the 3 x 2 bitmap would
// not survive.
TEST(LoadImage, RefusedFilesAndHeadersLeaveTheBitmapAsItWas) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"not a picture", Text("Hello, world") + Bytes(200, 0)},
      {"Xmax below Xmin", PcxHeader(5, 0, 4, 1) + Bytes(8, 1)},
      {"Ymax below Ymin", PcxHeader(0, 5, 3, 4) + Bytes(8, 1)},
      {"width wraps to 0", PcxHeader(0, 0, 0xFFFF, 1) + Bytes(8, 1)},
      {"height wraps to 0", PcxHeader(0, 0, 3, 0xFFFF) + Bytes(8, 1)},
      {"1201 rows", PcxHeader(0, 0, 3, 1200) + Bytes(8, 1)},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    pc.Dir.WriteFile("BAD.PCX", c.file);
    gfx::Bitmap bitmap;
    Prepare(bitmap, 3, 2, 0x44);
    EXPECT_FALSE(bitmap.LoadImage("BAD.PCX")) << c.what;
    EXPECT_EQ(bitmap.Width, 3) << c.what;
    EXPECT_EQ(bitmap.Height, 2) << c.what;
    EXPECT_EQ(PixelsOf(bitmap), Bytes(6, 0x44)) << c.what;
    // The one block is the bitmap's own; a second would be the file's, left behind on the way out.
    EXPECT_EQ(pc.Machine.Mem().BlocksInUse(), 1u) << c.what;
  }
  TestMachine pc;
  gfx::Bitmap bitmap;
  EXPECT_FALSE(bitmap.LoadImage("MISSING.PCX"));
}

TEST(LoadImage, FailsWithoutWritingWhenMemoryRunsShort) {
  {
    // Room for the file's block but not for the picture.
    TestMachine pc(platform::Memory::Settings{5000, false});
    pc.Dir.WriteFile("BIG.PCX", PcxHeader(0, 0, 99, 99) + Bytes(200, 0xC1));
    gfx::Bitmap bitmap;
    Prepare(bitmap, 2, 1, 0x44);
    EXPECT_FALSE(bitmap.LoadImage("BIG.PCX"));
    // The file takes 328 of the 5000 bytes, but the picture needs 100 x 100 = 10000. A failure
    // this late costs the bitmap its old picture, unlike a refused header: it ends empty, with no
    // block.
    EXPECT_EQ(bitmap.Kind, gfx::KindEmpty);
    EXPECT_EQ(bitmap.PixelSel, 0);
    EXPECT_EQ(pc.Machine.Mem().BlocksInUse(), 0u);
  }
  {
    // No room even for the file: the bitmap keeps its picture.
    TestMachine pc(platform::Memory::Settings{300, false});
    pc.Dir.WriteFile("BIG.PCX", PcxHeader(0, 0, 1, 0) + Bytes(400, 0x01));
    gfx::Bitmap bitmap;
    Prepare(bitmap, 2, 1, 0x44);
    // The picture is only 2 x 1, but the file's 528 bytes exceed the 300 available, so the load
    // fails before the bitmap is touched.
    EXPECT_FALSE(bitmap.LoadImage("BIG.PCX"));
    EXPECT_EQ(PixelsOf(bitmap), Bytes(2, 0x44));
  }
}

TEST(LoadImage, ATruncatedHeaderEndsTheProgramWithError100) {
  TestMachine pc;
  Bytes header = PcxHeader(0, 0, 3, 1);
  // One byte short of the 128 that make a header. This ends the program instead of returning
  // false, so the call has to run inside ExitStatusOf.
  header.resize(127);
  pc.Dir.WriteFile("SHORT.PCX", header);
  gfx::Bitmap bitmap;
  EXPECT_EQ(ExitStatusOf([&] { (void)bitmap.LoadImage("SHORT.PCX"); }), 100);
}

TEST(LoadImage, TheScreenIsNeverLoadedInto) {
  TestMachine pc;
  pc.Dir.WriteFile("P.PCX", PcxHeader(0, 0, 3, 1) + Bytes{0xC8, 0x01});
  gfx::Bitmap screen;
  // Only the kind is set by hand; there is no pixel block. The file itself is a good picture, so
  // the refusal comes from the kind alone.
  screen.Kind = gfx::KindScreen;
  EXPECT_FALSE(screen.LoadImage("P.PCX"));
  EXPECT_EQ(screen.Kind, gfx::KindScreen);
  EXPECT_EQ(pc.Machine.Mem().BlocksInUse(), 0u);
}

// LoadImage reaches ImageType and DecodePcx through the table of virtual operations, so that
// a descendant's replacements take effect.
class RecordingBitmap : public gfx::Bitmap {
 public:
  uint8_t ImageType(const uint8_t* header) override {
    ++typeTests;
    return refuse ? 0 : Bitmap::ImageType(header);
  }
  // Records the arguments and decodes nothing, so the test sees exactly what LoadImage passes on.
  void DecodePcx(sys::HugePtr source, uint16_t lineWidth, uint16_t rows) override {
    sourceOffset = source.Offset;
    decodedWidth = lineWidth;
    decodedRows = rows;
  }
  // When set, ImageType answers 0, which LoadImage must treat as an unknown type.
  bool refuse = false;
  int typeTests = 0;
  uint32_t sourceOffset = 0;
  uint16_t decodedWidth = 0, decodedRows = 0;
};

TEST(LoadImage, CallsItsPartsThroughTheTable) {
  TestMachine pc;
  pc.Dir.WriteFile("P.PCX", PcxHeader(2, 3, 6, 4) + Bytes{0xC5, 0x01});
  RecordingBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadImage("P.PCX"));
  EXPECT_EQ(bitmap.typeTests, 1);
  // The decoder is handed the data just behind the 128-byte header. The limits 2..6 and 3..4 make
  // 5 columns and 2 rows.
  EXPECT_EQ(bitmap.sourceOffset, 128u);
  EXPECT_EQ(bitmap.decodedWidth, 5);
  EXPECT_EQ(bitmap.decodedRows, 2);
  bitmap.refuse = true;
  // The same file loaded a moment ago; it fails now because LoadImage goes by the replacement's
  // answer.
  EXPECT_FALSE(bitmap.LoadImage("P.PCX"));
}

// --- Palettes -----------------------------------------------------------------------------

using Palette = uint8_t[256][3];

// The length is stored high byte first and covers the data alone, not the type or the CRC: 48
// bytes of data give 0 0 0 30h.
Bytes PngChunk(const std::string& type, const Bytes& data) {
  uint32_t length = uint32_t(data.size());
  Bytes chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                 uint8_t(length)};
  return chunk + Text(type) + data + Bytes(4, 0);  // the CRC is never checked
}

// The signature and an IHDR chunk for a 4 x 4 picture of depth 8. Colour type 3 means indexed, the
// kind whose PLTE is used; 2 is true colour.
Bytes PngStart(uint8_t colourType) {
  Bytes ihdr = {0, 0, 0, 4, 0, 0, 0, 4, 8, colourType, 0, 0, 0};
  return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A} + PngChunk("IHDR", ihdr);
}

// Neighbouring bytes differ, so a palette read from the wrong offset shows up. Values wrap at 256:
// with step 3, byte 86 is 258 - 256 = 2.
Bytes Ramp(size_t count, uint8_t step) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * step);
  return bytes;
}

// The palette as it was (every byte 11h) with the bytes from FIRST on replaced by NEW.
Bytes Changed(size_t first, const Bytes& replacement) {
  // FIRST plus the length of the replacement must not exceed these 768 bytes, as the copy does not
  // check it.
  Bytes palette(768, 0x11);
  std::copy(replacement.begin(), replacement.end(), palette.begin() + long(first));
  return palette;
}

// Turns 8-bit colour values into the 6-bit ones of the VGA palette: FCh becomes 3Fh, the highest
// level.
Bytes Shifted(Bytes bytes) {
  for (uint8_t& b : bytes) b = uint8_t(b >> 2);
  return bytes;
}

// PCX and PNG palettes are scaled down to 6 bits, while a raw palette is taken as it stands. A
// PLTE of 50 bytes holds 16 whole entries, 48 bytes, and the last two are ignored. The search for
// PLTE stops at IDAT, so one that comes later has no effect.
TEST(LoadPalette, ReadsEachKindOfFile) {
  Bytes pcxPalette = Ramp(768, 1);
  // The byte before the palette in the file is 0, so with FCh here a start one byte too early
  // fails at the first value.
  pcxPalette[0] = 0xFC;
  Bytes plte16 = Ramp(48, 5);
  struct Case {
    const char* what;
    Bytes file;
    Bytes palette;  // the palette afterwards, starting from all 11h
  } cases[] = {
      {"raw palette, copied unchanged", Ramp(768, 3), Ramp(768, 3)},
      {"raw palette with a 320x200 picture", Ramp(768, 7) + Bytes(64000, 0xEE), Ramp(768, 7)},
      {"PCX: the last 768 bytes, marker not tested",
       PcxHeader(0, 0, 1, 1) + Bytes{0xC4, 0x09, 0x00} + pcxPalette, Shifted(pcxPalette)},
      {"indexed PNG with 16 entries, behind another chunk",
       PngStart(3) + PngChunk("tEXt", Text("Title")) + PngChunk("PLTE", plte16) +
           PngChunk("IDAT", Bytes(10, 0)) + PngChunk("IEND", {}),
       Changed(0, Shifted(plte16))},
      {"PLTE of 50 bytes changes whole entries only",
       PngStart(3) + PngChunk("PLTE", Ramp(50, 5)) + PngChunk("IDAT", Bytes(40, 0)),
       Changed(0, Shifted(Ramp(48, 5)))},
      {"PNG in true colour", PngStart(2) + PngChunk("PLTE", plte16) + Bytes(100, 0),
       Bytes(768, 0x11)},
      {"PNG without PLTE before IDAT",
       PngStart(3) + PngChunk("IDAT", Bytes(40, 0)) + PngChunk("PLTE", plte16), Bytes(768, 0x11)},
      {"GIF", Text("GIF89a") + Bytes(1000, 0xFF), Bytes(768, 0x11)},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    pc.Dir.WriteFile("ART.PIC", c.file);
    Palette palette;
    std::memset(palette, 0x11, sizeof palette);
    gfx::LoadPalette(palette, "art.pic");
    EXPECT_EQ(Bytes(&palette[0][0], &palette[0][0] + 768), c.palette) << c.what;
  }
}

// A missing file is no error, unlike a damaged one: the call returns and the program goes on with
// the palette it had.
TEST(LoadPalette, MissingFileLeavesThePaletteAlone) {
  TestMachine pc;
  Palette palette;
  std::memset(palette, 0x11, sizeof palette);
  gfx::LoadPalette(palette, "CREDITS.PCX");
  EXPECT_EQ(Bytes(&palette[0][0], &palette[0][0] + 768), Bytes(768, 0x11));
}

// The short PCX has 428 bytes: enough for the header, but fewer than the 768 of a palette. The cut
// PLTE announces 0 0 3 0, or 768 bytes, and only 100 follow.
TEST(LoadPalette, DamagedFilesEndTheProgramWithError100) {
  Bytes pngOnlyHeader = PngStart(3) + PngChunk("tEXt", Text("no palette, no data"));
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"shorter than a header", Bytes(100, 0x0A)},
      {"PCX too short for its palette", PcxHeader(0, 0, 1, 1) + Bytes(300, 0)},
      {"PNG with neither PLTE nor IDAT", pngOnlyHeader},
      {"PNG chunk length beyond the file",
       PngStart(3) + Bytes{0xFF, 0xFF, 0xFF, 0xF0} + Text("zzzz") + Bytes(40, 0)},
      {"PNG cut inside PLTE", PngStart(3) + Bytes{0, 0, 3, 0} + Text("PLTE") + Bytes(100, 0)},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    pc.Dir.WriteFile("DAMAGED.PCX", c.file);
    Palette palette = {};
    EXPECT_EQ(ExitStatusOf([&] { gfx::LoadPalette(palette, "DAMAGED.PCX"); }), 100) << c.what;
  }
}

}  // namespace
