/*
 * Runs the reader on an emulated PC over a private scratch folder and turns its exits and faults
 * into messages. The calls go in order: construct, Provide the files, Start, then LoadIssue or
 * drawing through Magazine. Magazine and Machine may be used only after Start, which creates both.
 * The destructor shuts the reader down and then deletes the folder.
 */
#include "tools/mrz/export/export_session.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/catalogue.h"
#include "app/program_state.h"
#include "gfx/graphics_unit.h"
#include "sys/keyboard.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"

namespace mrz {
namespace fs = std::filesystem;

ReaderSession::ReaderSession() {
  // mkdtemp replaces the six X's in place, so it needs this writable string and leaves the
  // folder's real name in it.
  std::string pattern = (fs::temp_directory_path() / "mrz-reader-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw InputError("cannot make a scratch folder in " + fs::temp_directory_path().string() +
                     ": " + std::strerror(errno));
  }
  folder_ = pattern;
  // An index of no issues, so that the reader's start-up reads it instead of scanning.
  std::vector<uint8_t> index(app::IssueSlots, 0);
  WriteFileAtomically(folder_ / app::IndexFileName, index);
}

ReaderSession::~ReaderSession() {
  // The machine works in the scratch folder, so it is shut down before the folder is removed.
  Stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ReaderSession::Provide(const fs::path& source, const std::string& dosName) {
  std::error_code error;
  if (!fs::is_regular_file(source, error)) {
    throw InputError(source.string() + ": not a regular file");
  }
  fs::path target = folder_ / dosName;
  // A hard link cannot be made over an existing name, so a file provided earlier under dosName
  // goes first.
  fs::remove(target, error);
  // canonical follows symbolic links, so the link is made to the file itself.
  fs::create_hard_link(fs::canonical(source, error), target, error);
  if (!error) return;
  error.clear();
  fs::copy_file(source, target, error);
  if (error) throw InputError(source.string() + ": cannot read: " + error.message());
}

std::string ReaderStopReason(int exitStatus) {
  if (exitStatus == 100) return "the file ends early (the reader stops with I/O error 100)";
  if (exitStatus == platform::FaultExitStatus) return "the reader faults on it";
  return "the reader stops with exit status " + std::to_string(exitStatus);
}

std::string ReaderSession::Start(uint16_t mode) {
  platform::MachineConfig config;
  config.Directory = folder_;
  // What the reader would print (an I/O error naming the scratch copy) the verbs say
  // themselves, naming the real file.
  config.Terminal = false;
  // The mode becomes a program parameter: 0x103 less 0x100 is 3, plus 100 gives "$103". Mode 0x101
  // is started without one.
  if (mode == 0x103 || mode == 0x105 || mode == 0x107) {
    config.Parameters = {std::string("$").append(std::to_string(mode - 0x100 + 100))};
  }
  machine_ = std::make_unique<platform::Machine>(config);
  scope_ = std::make_unique<platform::MachineScope>(*machine_);
  // The units start as the program's do, before the Magazine exists.
  gfx::StartGraphicsUnit();
  sys::StartKeyboardUnit();
  magazine_ = std::make_unique<app::Magazine>();
  if (mode == 0) return "";
  try {
    // Set before Init, so that Stop also calls Done when Init ends half-way.
    started_ = true;
    magazine_->Init();
  } catch (const platform::ProgramExit& exit) {
    return ReaderStopReason(exit.Status);
  } catch (const platform::Fault& fault) {
    return std::string("the reader faults: ") + fault.what();
  }
  return "";
}

std::string ReaderSession::LoadIssue(const std::string& dosName) {
  try {
    if (magazine_->LoadIssue(dosName)) return "";
    return "the reader refuses it";
  } catch (const platform::ProgramExit& exit) {
    return ReaderStopReason(exit.Status);
  } catch (const platform::Fault& fault) {
    return std::string("the reader faults: ") + fault.what();
  }
}

void ReaderSession::Stop() {
  if (!machine_) return;
  try {
    if (started_ && app::Screen != nullptr) magazine_->Done();
  } catch (...) {
    // A reader that stopped half-way: what it left is put back below.
  }
  try {
    app::ResetProgramState();
  } catch (...) {
  }
  // Torn down in the reverse order of Start: the magazine goes while the scope and the machine it
  // runs on still exist.
  magazine_.reset();
  scope_.reset();
  machine_.reset();
}

}  // namespace mrz
