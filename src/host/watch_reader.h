#pragma once
// `marziplex --watch MANIFEST`: the author's live preview. The manifest is packed into a
// private scratch magazine (with the font and pictures found beside it) and the reader opens
// on it in the window; whenever the manifest, an article text, the font or a picture is saved,
// the issue is packed again and the reader reopened at the same screen by replaying the keys
// typed so far. A pack that fails shows its messages on the text screen and the terminal and
// leaves the last good issue in place.
#include "host/reader.h"

namespace host {

int RunWatching(const ReaderOptions& options);

}  // namespace host
