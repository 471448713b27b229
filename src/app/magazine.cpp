#include "app/magazine.h"

#include <cstring>

#include "app/catalogue.h"
#include "app/furniture.h"
#include "gfx/font.h"
#include "platform/machine.h"
#include "sys/file_services.h"
#include "sys/huge_memory.h"
#include "sys/keyboard.h"

namespace app {

std::unique_ptr<gfx::VesaScreen> Screen;

Magazine::Magazine() = default;

Magazine::~Magazine() { sys::HugeFree(BodySel); }

std::string Magazine::Title(int article) const {
  const uint8_t* slot = ArticleTitle[article];
  return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
}

std::span<const uint8_t> Magazine::Body() const {
  uint32_t length = BodyLength();
  if (BodySel == 0 || length == 0) return {};
  return {sys::HugeReadable(sys::HugePtr{0, BodySel}, length), length};
}

void Magazine::ReadIndex() {
  sys::File file;
  sys::Reset(file, IndexFileName);
  sys::BlockRead(file, IssuePresent, IssueSlots);
  sys::Close(file);
}

void Magazine::RunFirstStartSequence() {
  ClearTextScreen();
  sys::Write(IndexFileName);
  sys::WriteLn(" not found.  Running Folvex.MakeIdx.");
  sys::Write("Scanning for available issues... ");
  MakeIdx();
  sys::WriteLn("Finished.");
  sys::WriteLn();
  sys::WriteLn("Press any key to continue...");
  platform::Regs regs;  // the BIOS keystroke wait: the program's driver is not installed yet
  regs.AX = 0x0000;
  platform::Pc().Int16(regs);
}

void Magazine::Init() {
  BodySel = 0;
  if (FileExists(IndexFileName)) {
    ReadIndex();
  } else {
    RunFirstStartSequence();
  }
  if (!FileExists("FONT.DAT")) Fatal(7, "Could not find FONT.DAT");
  if (!gfx::LoadFont("FONT.DAT")) Fatal(2, "Unable to load font.");
  SetUpScreen();
  BodySel = 0;
  CreateReaderBuffer();
  (void)CreditsPicture.LoadImage("CREDITS.PCX");  // a missing picture leaves it empty
  sys::InstallKeyboard();  // from here on all input comes from the program's own driver
}

void Magazine::SetUpScreen() {
  Screen = std::make_unique<gfx::VesaScreen>();
  uint16_t mode = 0x101;
  if (Screen->Detect() != 0x004F) Fatal(0, "No VESA driver found.");
  if (sys::ParamCount() >= 1) {
    std::string first = sys::ParamStr(1);
    if (first == "$103") {
      mode = 0x103;
    } else if (first == "$105") {
      mode = 0x105;
    } else if (first == "$107") {
      mode = 0x107;
    }
  }
  if (!Screen->ModeAvailable(mode)) Fatal(1, "Mode " + HexWord(mode) + "h is not available.");
  Screen->SetMode(mode);
}

void Magazine::CreateReaderBuffer() {
  // A whole number of 15-row text lines below the working area.
  uint16_t width = uint16_t(Screen->MaxX - 10);
  uint16_t height = uint16_t((uint16_t(Screen->MaxY - 140) / 15) * 15);
  if (!ReaderBuffer.Create(width, height)) {
    if (sys::KeyboardInstalled) sys::RemoveKeyboard();
    platform::Regs regs;
    regs.AX = 0x0003;
    platform::Pc().Int10(regs);
    sys::WriteLn("Could not allocate reader buffer area.");
    platform::Terminate(1);  // a failure, whatever the original said to the shell
  }
  ReaderBuffer.Clear(0);
}

void Magazine::Done() {
  gfx::Bitmap::Free();
  CreditsPicture.Free();
  Screen.reset();  // its Done puts back the video mode of the program's start
  sys::RemoveKeyboard();
}

void Magazine::Fatal(uint16_t code, std::string_view message) {
  sys::RemoveKeyboard();
  platform::Regs regs;
  regs.AX = 0x0003;
  platform::Pc().Int10(regs);
  sys::Write("Errorcode: ");
  sys::Write(long(code));
  sys::WriteLn();
  sys::WriteLn(message);
  // A failure must not look like success to the shell.
  platform::Terminate(1);
}

void ClearTextScreen() {
  platform::Memory& memory = platform::Pc().Mem();
  uint16_t textSel = memory.SegmentToDescriptor(0xB000);
  // 32,000 cells from B000h:0 span the monochrome page and, from 8000h on, the colour page.
  for (uint32_t cell = 0; cell < 32000; ++cell) memory.Write16(textSel, cell * 2, 0x0720);
  platform::Regs regs;
  regs.AX = 0x0200;
  regs.BX = 0;
  regs.DX = 0;
  platform::Pc().Int10(regs);
}

}  // namespace app
