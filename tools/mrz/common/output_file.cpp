/*
 * Hands the writing over to platform::WriteNamedFile and platform::WriteFolder, and turns a false
 * return into an InputError carrying the message that the call left in `error`. One overload of
 * WriteFileAtomically gives the false and its message back to the caller instead. Work in a folder
 * starts with OpenOutputFolder, whose result the functions for lower folders and for files take.
 */
#include "tools/mrz/common/output_file.h"

#include "tools/mrz/common/input_error.h"

namespace mrz {

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::string error;
  if (!platform::WriteNamedFile(path, bytes, error)) throw InputError(error);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
  return platform::WriteNamedFile(path, bytes, error);
}

platform::WriteFolder OpenOutputFolder(const std::filesystem::path& path) {
  platform::WriteFolder folder;
  std::string error;
  if (!platform::WriteFolder::OpenNamed(path, true, folder, error)) throw InputError(error);
  return folder;
}

platform::WriteFolder OpenOutputBelow(const platform::WriteFolder& folder,
                                      const std::filesystem::path& relative) {
  platform::WriteFolder below;
  std::string error;
  // The `true` asks for missing folders to be made; RemoveStale in export_bag.cpp passes false, as
  // it only looks for what is already there.
  if (!folder.OpenBelow(relative, true, below, error)) throw InputError(error);
  return below;
}

void WriteOutput(const platform::WriteFolder& folder, const std::string& name,
                 std::span<const uint8_t> bytes) {
  std::string error;
  if (!folder.WriteFile(name, bytes, error)) throw InputError(error);
}

void WriteOutput(const platform::WriteFolder& folder, const std::string& name,
                 const std::string& text) {
  std::string error;
  if (!folder.WriteFile(name, text, error)) throw InputError(error);
}

}  // namespace mrz
