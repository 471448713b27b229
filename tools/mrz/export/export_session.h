#pragma once
// The reader itself, for the verbs that read issues back: its loader, its start-up (font, screen
// mode, reader buffer) and its drawing run on an emulated PC whose folder is a private scratch
// folder holding the files it is to read under the names it looks for.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/magazine.h"
#include "platform/machine.h"

namespace mrz {

class ReaderSession {
 public:
  // Throws InputError when no scratch folder can be made.
  ReaderSession();
  ~ReaderSession();
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  // Puts a copy of source (a hard link where the file system allows) into the scratch folder as
  // dosName. Throws InputError naming source when it cannot be read.
  void Provide(const std::filesystem::path& source, const std::string& dosName);

  // Starts the emulated PC. With a mode (0x101, 0x103, 0x105, 0x107) the reader's start-up
  // runs too: the index, FONT.DAT, the screen in that mode and the reader buffer. Returns ""
  // or why the reader stopped.
  std::string Start(uint16_t mode = 0);

  // The reader's LoadIssue of dosName: "" when it loaded, else why not.
  std::string LoadIssue(const std::string& dosName);

  app::Magazine& Magazine() { return *magazine_; }
  platform::Machine& Machine() { return *machine_; }

 private:
  void Stop();

  std::filesystem::path folder_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::MachineScope> scope_;
  std::unique_ptr<app::Magazine> magazine_;
  bool started_ = false;
};

// What a program exit or a fault of the reader means, for a message.
std::string ReaderStopReason(int exitStatus);

}  // namespace mrz
