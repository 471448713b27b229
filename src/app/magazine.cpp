#include "app/magazine.h"

#include <cstring>

#include "app/catalogue.h"
#include "platform/machine.h"
#include "sys/file_services.h"

namespace app {

gfx::VesaScreen* Screen = nullptr;

Magazine::Magazine() = default;

Magazine::~Magazine() { sys::HugeFree(BodySel); }

std::string Magazine::Title(int article) const {
  const uint8_t* slot = ArticleTitle[article];
  return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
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
  platform::Pc().Con().WaitKey();
}

void Magazine::Init() {
  BodySel = 0;
  if (FileExists(IndexFileName)) {
    ReadIndex();
  } else {
    RunFirstStartSequence();
  }
  if (!FileExists("FONT.DAT")) Fatal(7, "Could not find FONT.DAT");
}

// The screens join the build with the screen and the keyboard driver; until then Run returns.
void Magazine::Run() {}

void Magazine::Done() {
  gfx::Bitmap::Free();
  CreditsPicture.Free();
}

void Magazine::Fatal(uint16_t code, std::string_view message) {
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
