#pragma once
// File and directory services of the runtime, as the reader uses them: untyped files with
// record size 1, directory search, the command line and console output. With I/O checking on
// (the default) a failing operation ends the program at once with the error number as its exit
// status and one line on stderr; with checking off the error is kept for IoResult.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace sys {

namespace IoCode {
inline constexpr int ShortRead = 100;   // "Disk read error": an exact read got fewer bytes
inline constexpr int ShortWrite = 101;  // "Disk write error"
inline constexpr int NotOpen = 103;
inline constexpr int HeapOverflow = 203;
}  // namespace IoCode

struct File {
  uint16_t Handle = 0;
  bool IsOpen = false;
  std::string Name;
};

void Reset(File& file, const std::string& name);    // open an existing file at position 0
void Rewrite(File& file, const std::string& name);  // create, truncating an existing file
// Creates a new file under a name of its own (PREFIX, hexadecimal digits, ".TMP"), for a
// write that is then renamed over its target; the name is left in file.Name.
void RewriteUnique(File& file, const std::string& prefix);
void BlockRead(File& file, void* buffer, uint32_t count);  // exact: short is error 100
void BlockRead(File& file, void* buffer, uint32_t count, uint32_t& got);  // counted
void BlockWrite(File& file, const void* buffer, uint32_t count);          // short is error 101
uint32_t FilePos(File& file);
uint32_t FileSize(File& file);
void Seek(File& file, uint32_t position);
void Close(File& file);
void Replace(const std::string& from, const std::string& to);  // rename over an existing file
void Erase(const std::string& name);

// The pending error of an operation made with checking off; reading it clears it.
int IoResult();
// Checking back on with no error pending, for a process that runs the program more than once
// (the tests); true when either had changed.
bool ResetIoChecking();

// While one of these lives, I/O errors are kept for IoResult instead of ending the program,
// and operations after a failed one do nothing until the error is read.
class IoCheckOff {
 public:
  IoCheckOff();
  IoCheckOff(const IoCheckOff&) = delete;
  IoCheckOff& operator=(const IoCheckOff&) = delete;
  ~IoCheckOff();

 private:
  bool previous_;
};

struct SearchRec {
  std::string Name;
  uint32_t Size = 0;
  uint8_t Attr = 0;
  platform::DosSearch State;
};

// Directory search; the results are DOS error codes (0 found, 18 no more entries).
int FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& search);
int FindNext(SearchRec& search);

// The name back if an entry of that name exists in the current directory, else "".
std::string FSearch(const std::string& name);

// Ends the program for an I/O error: one line on stderr naming the number, its meaning and the
// file, then the number as exit status.
[[noreturn]] void IoError(int code, const std::string& fileName);
std::string IoErrorMeaning(int code);

// The command line (the program's own parameters, never the host's options).
int ParamCount();
std::string ParamStr(int index);  // from 1

// Console output.
void Write(std::string_view text);
void Write(long number);
void WriteLn(std::string_view text = "");

}  // namespace sys
