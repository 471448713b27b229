/*
 * Looks into the folder of an issue and turns what it finds about the two pictures there into
 * warnings for the issue's report. FolderFindings leads: it finds the title picture by name, takes
 * its size from PcxSize and its wording from TitlePictureProblem, then looks for the credits
 * picture if a menu entry calls for it. A title picture that is absent, or whose size cannot be
 * read, adds no warning.
 */
#include "tools/mrz/picture/folder_pictures.h"

#include <algorithm>
#include <cctype>

#include "app/issue_file.h"
#include "platform/byte_reader.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

// A PCX picture is larger than its 128-byte header; the reader's largest are a few MB.
constexpr uint64_t PcxSizeLimit = uint64_t(16) << 20;

std::string Upper(std::string text) {
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 may have.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The regular file of the folder whose name is `name` in any case, as the reader finds it.
std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name) {
  // With the error code, a folder that cannot be opened gives an empty loop and so no match, not
  // an exception.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    // Only the entry's name is put in capitals, so callers must pass `name` in capitals already.
    if (Upper(entry.path().filename().string()) == name &&
        entry.is_regular_file(error)) {  // a link is followed, as the reader's own lookup does
      return entry.path();
    }
  }
  return std::nullopt;
}

bool HasCreditsEntry(const IssueReport& report) {
  for (const IssueMenu& menu : report.Menus) {
    for (const IssueEntry& entry : menu.Entries) {
      if (!entry.Separator && entry.Kind == app::MenuKind::Special &&
          entry.Argument == app::SpecialArg::Credits) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<PictureSize> PcxSize(const fs::path& pcx) {
  InputRead read = TryReadInputFile(pcx, PcxSizeLimit, "a PCX picture");
  const std::vector<uint8_t>& bytes = read.Bytes;
  // The length test comes first, so the header reads here and below stay within the bytes.
  if (!read.Problem.empty() || bytes.size() < 128 || bytes[0] != 0x0A) return std::nullopt;
  uint32_t left = platform::ReadU16LE(&bytes[4]), top = platform::ReadU16LE(&bytes[6]),
           right = platform::ReadU16LE(&bytes[8]), bottom = platform::ReadU16LE(&bytes[10]);
  // The bounds are inclusive: left 0 and right 639 give a width of 640. Reversed bounds are
  // refused because the unsigned subtraction would wrap to a huge size.
  if (right < left || bottom < top) return std::nullopt;
  return PictureSize{right - left + 1, bottom - top + 1};
}

bool IsTitlePictureName(const fs::path& name) {
  return Upper(name.filename().string()) == "MARZIPLE.PCX";
}

std::string TitlePictureProblem(PictureSize size) {
  const std::string picture =
      "the title picture is " + std::to_string(size.Width) + "x" + std::to_string(size.Height);
  // 120 rows fill rows 20 to 139, and one more would touch the frame at 140. Height is tested
  // first, so a picture both too tall and too wide is reported for its height alone.
  if (size.Height > TitleMaxHeight) {
    return picture + ": drawn from row " + std::to_string(TitleTopRow) + ", it reaches into the " +
           "article window at row " + std::to_string(ArticleFrameRow) +
           ", which covers it; at most " + std::to_string(TitleMaxHeight) + " rows show whole";
  }
  if (size.Width > TitleMaxWidth) {
    return picture + ": wider than the " + std::to_string(TitleMaxWidth) +
           "-pixel screen, which cuts it off";
  }
  return "";
}

std::vector<IssueFinding> FolderFindings(const fs::path& issue, const IssueReport& report,
                                         const std::string& shown) {
  std::vector<IssueFinding> findings;
  // A bare file name has an empty parent path, which stands for the current folder.
  const fs::path folder = issue.parent_path().empty() ? fs::path(".") : issue.parent_path();
  // `shown` changes only the name in the warnings; the search still runs in `folder`.
  const std::string where =
      shown.empty() ? "the folder " + Printable(folder.string()) : Printable(shown);
  if (std::optional<fs::path> title = FindInFolder(folder, "MARZIPLE.PCX")) {
    std::optional<PictureSize> size = PcxSize(*title);
    std::string problem = size ? TitlePictureProblem(*size) : "";
    if (!problem.empty()) findings.push_back({IssueFinding::Level::Warning, where, problem});
  }
  if (HasCreditsEntry(report) && !FindInFolder(folder, "CREDITS.PCX")) {
    findings.push_back({IssueFinding::Level::Warning, where,
                        "a menu has a Credits entry but there is no CREDITS.PCX beside the "
                        "issue: the reader shows a black screen for it"});
  }
  return findings;
}

}  // namespace mrz
