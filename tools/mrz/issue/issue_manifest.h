#pragma once
// The manifest that packs an extracted issue again, byte for byte: the content `mrz pack` needs
// to write the very same file, and that content in the manifest's words.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/issue/issue_writer.h"

namespace mrz {

// The file a manifest names for a body given as it stands, unscrambled.
inline constexpr const char* RawBodyFile = "body.bin";

// The content whose pack gives exactly these bytes, for a file the reader loads: in the pack's
// own layout where the file has it, else with the body as it stands.
std::optional<IssueContent> PackableContent(const IssueReport& report,
                                            std::span<const uint8_t> file);

// The content with the body as it stands, whatever its layout; for an export whose article
// texts do not hold every byte (codes shown as blanks), so that the manifest still packs the file.
std::optional<IssueContent> RawContent(const IssueReport& report, std::span<const uint8_t> file);

// The manifest for the content, naming articleFiles[i] for article i. Whatever a hand-written
// manifest should not hold (menus nothing leads to, long entry texts, byte 0) is allowed by
// name; texts the plain reading would change are read exactly. With a body as it stands, the
// manifest names RawBodyFile, which the caller writes.
std::string ManifestText(const IssueContent& content, const IssueReport& report,
                         const std::vector<std::string>& articleFiles);

}  // namespace mrz
