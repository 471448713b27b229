#pragma once
// An issue read back for export: the articles' texts as the reader's loader leaves them in the
// body, the menu tree the reader walks, and every problem found, with what could still be read
// when the file is damaged.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mrz/export/export_codepage.h"
#include "tools/mrz/issue/entry_target.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/magazine_meta.h"

namespace mrz {

struct ExportArticle {
  int Number = 0;
  std::string Title;                    // UTF-8
  std::vector<std::string> Paragraphs;  // UTF-8, one per carriage return
  bool Reachable = false;               // an entry of a menu reachable from menu 0 opens it
  std::string FileStem;                 // "02-a-short-history", unique in the issue
};

// "opens article 2", "points nowhere: the issue has no menu 7", ...
std::string Describe(const EntryTarget& target);

// The menu tree as the reader walks it from menu 0: each submenu is expanded where it is first
// reached; later entries that lead to it say so instead of repeating it.
struct TreeNode {
  std::string Text;  // UTF-8; empty for a separator
  EntryTarget Target;
  bool Repeated = false;  // a submenu listed in full elsewhere in the tree
  std::vector<TreeNode> Children;
};

struct ExportedIssue {
  std::filesystem::path File;
  std::string Name;          // the file's name without its extension, "ISSUE001"
  int CodePageNumber = 437;  // the texts below were read in it
  bool Loaded = false;       // the reader's loader took the file
  std::string LoadFault;     // why it did not
  IssueReport Report;        // the file as the toolkit reads it: menus, findings
  std::vector<ExportArticle> Articles;
  std::vector<TreeNode> Tree;                  // menu 0
  std::vector<std::vector<TreeNode>> Orphans;  // the menus no entry leads to, by number
  std::vector<int> OrphanNumbers;
  std::vector<std::string> Problems;                 // "error: where: what" and "warning: ..."
  std::vector<std::vector<std::string>> EntryTexts;  // UTF-8, by menu and entry
  IssueDescription Description;          // from magazine.toml beside the issue, where there is one
  std::optional<IssueContent> Packable;  // what packs the very file again, when the pack can

  bool Damaged() const { return !Loaded; }
};

// Reads the issue with the reader's loader on the emulated PC and with the toolkit's reader for
// the menus and the problems. Throws InputError only when the file cannot be read at all.
// What is wrong with a damaged issue: its first error, else why the loader refused it.
std::string DamageOf(const ExportedIssue& issue);

ExportedIssue ReadForExport(const std::filesystem::path& file, const CodePage& codePage);

// The articles in the order a reader meets them: as the menus first reach them, walking the
// tree from menu 0 (each submenu where it is first listed), then the others by number. Every
// format that puts the articles one after the other takes this order.
std::vector<int> ReadingOrder(const ExportedIssue& issue);

// A short ASCII name for a file: lower-case letters and digits joined by dashes.
std::string Slug(const std::string& utf8, size_t maxLength = 40);

}  // namespace mrz
