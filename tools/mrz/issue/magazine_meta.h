#pragma once
// A magazine's metadata: magazine.toml beside its issues (the title, publisher, language,
// dates, rights and description, and each issue's own title and date), written by hand or by
// `mrz meta`, and read by every export.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace mrz {

inline constexpr const char* MagazineMetaName = "magazine.toml";

struct IssueMeta {
  std::string Title;
  std::string Date;  // YYYY, YYYY-MM or YYYY-MM-DD
};

struct MagazineMeta {
  std::string Title;
  std::string Publisher;
  std::string Language;  // a BCP 47 tag, "en", "de-AT"
  std::string Date;      // of the first issue
  std::string Rights;
  std::string Description;
  std::map<int, IssueMeta> Issues;  // by issue number
};

// The metadata of the magazine in folder; empty when there is no magazine.toml. Throws
// InputError naming the file, line and column for one that is not right.
std::optional<MagazineMeta> ReadMagazineMeta(const std::filesystem::path& folder);

// The metadata a file's text holds; fileName names it in messages.
MagazineMeta ParseMagazineMeta(const std::string& text, const std::filesystem::path& fileName);

// The file's text for the metadata.
std::string MagazineMetaText(const MagazineMeta& meta);

// What the exports show of an issue: its own title and date where the metadata has them.
struct IssueDescription {
  std::string Title;  // the issue's title, else "MAGAZINE, issue N", else the file's name
  std::string Date;
  std::string Language = "und";
  std::optional<MagazineMeta> Magazine;
};
IssueDescription DescribeIssue(const std::optional<MagazineMeta>& meta,
                               const std::filesystem::path& issueFile);

}  // namespace mrz
