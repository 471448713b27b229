/*
 * Wraps the emulated DOS file system in Pascal-style calls that share one error rule. Operations
 * on files first ask Skipped, then RequireOpen where a handle is needed, and pass the DOS result
 * through Check. With checking on, a failure ends the program there; with it off, the first error
 * waits in pendingError and later operations do nothing until IoResult takes it. Directory
 * searches stay outside this rule and return their codes directly.
 */
#include "sys/file_services.h"

#include <cstdio>

#include "platform/machine.h"

namespace sys {
namespace {

bool ioChecking = true;
// Holds the first failure since the last IoResult, or 0. It is shared by all files, so an error on
// one file also holds up work on the others.
int pendingError = 0;

platform::Dos& Fs() { return platform::Pc().FileSystem(); }

// Applies the I/O rule to an operation's result. False when the operation failed (with checking
// off) or must be skipped because an earlier one did.
bool Check(int code, const std::string& fileName) {
  if (code == 0) return true;
  // IoError does not return, so the lines below run just with checking off. A later code never
  // replaces an earlier one that is still unread.
  if (ioChecking) IoError(code, fileName);
  if (pendingError == 0) pendingError = code;
  return false;
}

// With checking on, a leftover pending error blocks nothing.
bool Skipped() { return !ioChecking && pendingError != 0; }

bool RequireOpen(File& file) { return Check(file.IsOpen ? 0 : IoCode::NotOpen, file.Name); }

}  // namespace

std::string IoErrorMeaning(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "file access denied";
    case 6:
      return "invalid file handle";
    case 25:
      return "seek error";
    case 29:
      return "write fault";
    case 30:
      return "read fault";
    case 100:
      return "disk read error";
    case 101:
      return "disk write error";
    case 103:
      return "file not open";
    case 203:
      return "heap overflow error";
    default:
      return "I/O error";
  }
}

void IoError(int code, const std::string& fileName) {
  // On the text screen too, where a window shows it once the program has ended.
  platform::Pc().Con().Report("I/O error " + std::to_string(code) + " (" + IoErrorMeaning(code) +
                              "): " + fileName);
  platform::Terminate(code);
}

IoCheckOff::IoCheckOff() : previous_(ioChecking) { ioChecking = false; }
// Restoring the former setting lets these guards nest. The pending error is not cleared here, so a
// caller should take it with IoResult before the guard ends, or the next unchecked section starts
// out skipping.
IoCheckOff::~IoCheckOff() { ioChecking = previous_; }

bool ResetIoChecking() {
  bool changed = !ioChecking || pendingError != 0;
  ioChecking = true;
  pendingError = 0;
  return changed;
}

int IoResult() {
  int code = pendingError;
  pendingError = 0;
  return code;
}

void Reset(File& file, const std::string& name) {
  if (Skipped()) return;
  // The record is overwritten before the open, so a file that is still open must be closed first
  // or its handle is lost. After a failed open it keeps the name, with IsOpen false.
  file = File{0, false, name};
  if (Check(Fs().Open(name, file.Handle), name)) file.IsOpen = true;
}

void Rewrite(File& file, const std::string& name) {
  if (Skipped()) return;
  file = File{0, false, name};
  if (Check(Fs().Create(name, file.Handle), name)) file.IsOpen = true;
}

void RewriteUnique(File& file, const std::string& prefix) {
  if (Skipped()) return;
  file = File{0, false, ""};
  std::string name;
  // No name exists yet if creation fails, so the error message shows the pattern instead.
  if (Check(Fs().CreateUnique(prefix, name, file.Handle), prefix + "?????.TMP")) {
    file.IsOpen = true;
    file.Name = name;
  }
}

void BlockRead(File& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  if (Skipped() || !RequireOpen(file)) return;
  if (!Check(Fs().Read(file.Handle, buffer, count, got), file.Name)) return;
  // A short read is no DOS error in itself; asking for 100 bytes and getting 60 becomes error 100
  // here.
  if (got < count) Check(IoCode::ShortRead, file.Name);
}

void BlockRead(File& file, void* buffer, uint32_t count, uint32_t& got) {
  // Cleared before the skip test, so a caller that ignores errors sees 0 bytes and not an old
  // count.
  got = 0;
  if (Skipped() || !RequireOpen(file)) return;
  Check(Fs().Read(file.Handle, buffer, count, got), file.Name);
}

void BlockWrite(File& file, const void* buffer, uint32_t count) {
  uint32_t written = 0;
  if (Skipped() || !RequireOpen(file)) return;
  if (!Check(Fs().Write(file.Handle, buffer, count, written), file.Name)) return;
  if (written < count) Check(IoCode::ShortWrite, file.Name);
}

// Failure also gives 0, which is a valid position; with checking off, IoResult tells the two
// apart.
uint32_t FilePos(File& file) {
  uint32_t position = 0;
  if (Skipped() || !RequireOpen(file)) return 0;
  Check(Fs().Position(file.Handle, position), file.Name);
  return position;
}

uint32_t FileSize(File& file) {
  uint32_t size = 0;
  if (Skipped() || !RequireOpen(file)) return 0;
  Check(Fs().Size(file.Handle, size), file.Name);
  return size;
}

void Seek(File& file, uint32_t position) {
  if (Skipped() || !RequireOpen(file)) return;
  Check(Fs().Seek(file.Handle, position), file.Name);
}

void Close(File& file) {
  if (Skipped() || !RequireOpen(file)) return;
  // Marked closed before the call, so after a failed close a second Close reports error 103 and
  // does not reuse the handle. A Close skipped for a pending error leaves the file open.
  file.IsOpen = false;
  Check(Fs().Close(file.Handle), file.Name);
}

void Replace(const std::string& from, const std::string& to) {
  if (Skipped()) return;
  Check(Fs().Replace(from, to), to);
}

void Erase(const std::string& name) {
  if (Skipped()) return;
  Check(Fs().Delete(name), name);
}

// Failure neither ends the program nor sets the pending error, and Name, Size and Attr keep their
// former values. FindNext continues from the State filled in here.
int FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& search) {
  int code = Fs().FindFirst(pattern, attrMask, search.State);
  if (code == 0) {
    search.Name = search.State.Found.Name;
    search.Size = search.State.Found.Size;
    search.Attr = search.State.Found.Attr;
  }
  return code;
}

int FindNext(SearchRec& search) {
  int code = Fs().FindNext(search.State);
  if (code == 0) {
    search.Name = search.State.Found.Name;
    search.Size = search.State.Found.Size;
    search.Attr = search.State.Found.Attr;
  }
  return code;
}

std::string FSearch(const std::string& name) {
  std::filesystem::path path;
  return Fs().Resolve(name, path, true) == 0 ? name : std::string();
}

int ParamCount() { return int(platform::Pc().Parameters().size()); }

std::string ParamStr(int index) {
  const auto& params = platform::Pc().Parameters();
  // The lower bound is tested first, so a negative index never reaches the unsigned conversion;
  // index 0 gives an empty string.
  return index >= 1 && size_t(index) <= params.size() ? params[index - 1] : std::string();
}

void Write(std::string_view text) { platform::Pc().Con().Write(text); }
void Write(long number) { Write(std::to_string(number)); }
void WriteLn(std::string_view text) {
  Write(text);
  Write("\n");  // the terminal's line end, not DOS's CR LF
}

}  // namespace sys
