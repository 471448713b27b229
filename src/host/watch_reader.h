#pragma once
// `marziplex --watch MANIFEST`: the author's live preview. The manifest is packed into a
// private scratch magazine (with the font and pictures found beside it) and the reader opens
// on it in the window; whenever the manifest, an article text, the font or a picture is saved,
// the issue is packed again and the reader reopened at the same screen by replaying the keys
// typed so far. A pack that fails shows its messages on the text screen and the terminal and
// leaves the last good issue in place.
#include <filesystem>
#include <string>
#include <vector>

#include "host/reader.h"
#include "platform/file_writer.h"

namespace host {

// The font and pictures copied into the preview's magazine FOLDER under the names the reader
// looks for (upper case), through the one writer; each is read only as a regular file of
// bounded size. False with every failure in ERROR.
bool CopyMagazineFiles(const std::vector<std::filesystem::path>& files,
                       const platform::WriteFolder& folder, std::string& error);

int RunWatching(const ReaderOptions& options);

}  // namespace host
