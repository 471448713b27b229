/*
 * Publishes one magazine through a SiteWriter and gathers what the site's shared pages need of it.
 * MagazinePublisher reads all issues first, in number order, collecting shelf data and key paths,
 * and then writes the cover, the reader's files and the HTML and text pages. PublishMagazine turns
 * input and file system errors into a result that carries only a name and a message. Serialised
 * and Deserialise carry a result as bytes and have to agree on the order of the fields.
 */
#include "tools/mrz/site/collection_magazine.h"

#include <algorithm>
#include <map>

#include "app/catalogue.h"
#include "platform/dos.h"
#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/export/export_codepage.h"
#include "tools/mrz/export/export_picture.h"
#include "tools/mrz/site/collection_names.h"
#include "tools/mrz/site/forked_jobs.h"
#include "tools/mrz/site/key_paths.h"
#include "tools/mrz/site/site_magazine.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

// Number is parsed from the DOS form of the name and used for sorting and for the site's paths;
// Name stays as the host has it, since the file is opened by it.
struct IssueFile {
  int Number = 0;
  std::string Name;  // the host's name
};

// The issues in the order of the reader's list: ascending numbers, as its fresh index has them.
std::vector<IssueFile> IssuesOf(const MagazineSelection& selection) {
  std::vector<IssueFile> issues;
  for (const std::string& name : selection.Published) {
    // A published file whose name is not that of an issue is passed over here;
    // PublishMagazineFiles still receives the whole selection.
    if (auto number = app::IssueFileNumber(platform::DosNameOf(name))) {
      issues.push_back({int(*number), name});
    }
  }
  std::sort(issues.begin(), issues.end(),
            [](const IssueFile& a, const IssueFile& b) { return a.Number < b.Number; });
  return issues;
}

std::string IssueDir(int number) {
  char dir[16];
  // Three digits at least, more when needed: 7 gives ISSUE007 and 1000 gives ISSUE1000. Sixteen
  // bytes hold the word, the ten digits of the largest int and the closing null.
  std::snprintf(dir, sizeof dir, "ISSUE%03d", number);
  return dir;
}

std::string JoinedParagraphs(const std::vector<std::string>& paragraphs) {
  std::string text;
  // The line break goes between paragraphs only: "a" and "b" give "a\nb", and an empty list gives
  // an empty text.
  for (size_t i = 0; i < paragraphs.size(); ++i) text += (i > 0 ? "\n" : "") + paragraphs[i];
  return text;
}

// Serves a single Publish call, which moves the result out at its end. The folder and file name
// are copied, but site and writer are held by reference and must outlive the object.
class MagazinePublisher {
 public:
  MagazinePublisher(const MagazineSource& source, const SiteInfo& site, SiteWriter& writer)
      : folder_(source.Folder), fileName_(source.FileName), site_(site), writer_(writer) {
    result_.Page.Name = source.Name;
  }

  MagazineResult Publish() {
    MagazinePageData& page = result_.Page;
    page.Meta = ReadMagazineMeta(folder_);
    page.Title = page.Meta && !page.Meta->Title.empty() ? page.Meta->Title
                                                        : WithoutArchiveExtensions(fileName_);
    platform::WriteFolder source;
    std::string error;
    // Errors up to the end of the issue loop come before anything is put through the writer, so a
    // magazine that fails there leaves no pages behind.
    if (!platform::WriteFolder::OpenNamed(folder_, false, source, error)) throw InputError(error);
    MagazineSelection selection = SelectMagazineFiles(source);
    std::vector<IssueFile> files = IssuesOf(selection);
    std::string codePageError;
    std::optional<CodePage> codePage = CodePage::Open(437, codePageError);
    if (!codePage) throw InputError(codePageError);
    std::vector<ExportedIssue> issues;
    for (size_t i = 0; i < files.size(); ++i) {
      issues.push_back(ReadForExport(folder_ / files[i].Name, *codePage));
      // The index i is the issue's place in the sorted list, not its number: with issues 3 and 5
      // alone, issue 5 is at place 1. The paths are stored under the number, which is how
      // IssuePages looks them up.
      paths_[files[i].Number] = IssueKeyPaths(issues.back().Report, int(i));
      AddShelfIssue(files[i].Number, issues.back());
    }
    // The cover comes before the pages because it sets the cover size in the page data that
    // MagazinePage and IssuePage are given. The issue list and the dates are complete by now for
    // the same reason.
    Cover();
    PublishMagazineFiles(source, selection, writer_, "reader/" + page.Name, KeyPathsJson(paths_));
    Put(page.Name + "/", MagazinePage(site_, page));
    for (size_t i = 0; i < files.size(); ++i) IssuePages(files[i].Number, issues[i]);
    // Read after the last page, so that the writer's counts include everything put above.
    result_.Written = writer_.Written();
    result_.Kept = writer_.Kept();
    // A member is not moved by a plain return, so the move is spelled out to avoid copying all the
    // search texts.
    return std::move(result_);
  }

 private:
  void AddShelfIssue(int number, const ExportedIssue& issue) {
    MagazinePageData& page = result_.Page;
    page.Issues.push_back(
        {number, IssueDir(number), issue.Description.Title, issue.Description.Date});
    // First and Last follow the issue numbers, not a comparison of dates. Issues 1 without a date,
    // 2 of 1994 and 3 of 1996 give 1994 and 1996; an undated issue is still on the shelf but
    // changes neither.
    if (issue.Description.Date.empty()) return;
    if (page.First.empty()) page.First = issue.Description.Date;
    page.Last = issue.Description.Date;
  }

  void Cover() {
    fs::path pcx = FindInFolder(folder_, "marziple.pcx");
    // Without a usable picture the cover size stays as it was, and no cover.png is written.
    // ShelfItem puts an image on the shelf only when the width is above zero.
    if (pcx.empty()) return;
    std::string error;
    std::optional<TitlePicture> picture = LoadTitlePicture(pcx, error);
    if (!picture) return;  // the reader shows no title picture either; the pages do without
    result_.Page.CoverWidth = picture->Width;
    result_.Page.CoverHeight = picture->Height;
    writer_.Put(result_.Page.Name + "/cover.png", picture->Png);
  }

  // An HTML page: a folder's index.html is listed as the folder.
  void Put(const std::string& listed, const std::string& html) {
    // "zine/ISSUE001/" is written as "zine/ISSUE001/index.html" but listed with the bare slash.
    // Text editions and the cover go to the writer directly and so stay out of the list of pages.
    writer_.Put(listed.ends_with("/") ? listed + "index.html" : listed, html);
    result_.Pages.push_back(listed);
  }

  void IssuePages(int number, const ExportedIssue& issue) {
    const MagazinePageData& page = result_.Page;
    const std::string dir = page.Name + "/" + IssueDir(number) + "/";
    // Publish has filled the entry for every issue number before this runs, so the lookup finds it
    // and does not insert an empty one.
    const KeyPaths& paths = paths_[number];
    Put(dir, IssuePage(site_, page, issue, number, paths));
    for (const ExportArticle& article : issue.Articles) {
      // An article without a key path still gets its page, its text edition and its search
      // document; only the link into the reader is left out, so Reader stays empty.
      const bool reachable = paths.Articles.count(article.Number) != 0;
      Put(dir + article.FileStem + ".html",
          ArticlePage(site_, page, issue, number, article, reachable));
      writer_.Put(dir + article.FileStem + ".txt", ArticleText(article));
      SearchDocument document;
      document.Title = ArticleTitle(article);
      document.Text = JoinedParagraphs(article.Paragraphs);
      document.Magazine = page.Title;
      document.Issue = issue.Description.Title;
      document.Article = document.Title;
      document.Page = dir + article.FileStem + ".html";
      document.TextFile = dir + article.FileStem + ".txt";
      if (reachable) {
        document.Reader = "reader/?magazine=" + page.Name + "&issue=" + std::to_string(number) +
                          "&article=" + std::to_string(article.Number);
      }
      result_.Documents.push_back(std::move(document));
    }
  }

  const fs::path folder_;
  const std::string fileName_;
  const SiteInfo& site_;
  SiteWriter& writer_;
  MagazineResult result_;
  std::map<int, KeyPaths> paths_;
};

}  // namespace

MagazineResult PublishMagazine(const MagazineSource& source, const SiteInfo& site,
                               SiteWriter& writer) {
  const std::string& name = source.Name;
  // A failure drops the half-built result for a new one, so the caller sees no pages or documents
  // of a magazine with an error. Files already written are not removed here, and exceptions of
  // other types pass through.
  try {
    return MagazinePublisher(source, site, writer).Publish();
  } catch (const InputError& error) {
    MagazineResult result;
    result.Page.Name = name;
    result.Error = ShownNames(error.what());
    return result;
  } catch (const fs::filesystem_error& error) {
    MagazineResult result;
    result.Page.Name = name;
    result.Error = ShownNames(error.what());
    return result;
  }
}

// The order of the Add calls is the format: Deserialise reads the same fields in the same order,
// so a change here needs its twin there. Each list is preceded by its count. Page.Meta is not
// carried, so it is missing from a result read back.
std::string Serialised(const MagazineResult& result) {
  Fields fields;
  const MagazinePageData& page = result.Page;
  for (const std::string* text :
       {&result.Error, &page.Name, &page.Title, &page.First, &page.Last}) {
    fields.Add(*text);
  }
  fields.Add(page.CoverWidth);
  fields.Add(page.CoverHeight);
  fields.Add(result.Written);
  fields.Add(result.Kept);
  // Cast to long long, the type in which Deserialise reads the counts back.
  fields.Add((long long)page.Issues.size());
  for (const ShelfIssue& issue : page.Issues) {
    fields.Add(issue.Number);
    fields.Add(issue.Dir);
    fields.Add(issue.Title);
    fields.Add(issue.Date);
  }
  fields.Add((long long)result.Pages.size());
  for (const std::string& listed : result.Pages) fields.Add(listed);
  fields.Add((long long)result.Documents.size());
  for (const SearchDocument& d : result.Documents) {
    for (const std::string* text :
         {&d.Title, &d.Text, &d.Magazine, &d.Issue, &d.Article, &d.Page, &d.TextFile, &d.Reader}) {
      fields.Add(*text);
    }
  }
  return fields.Bytes();
}

// The lists are appended to, so RESULT should come in empty. On false it may be partly filled and
// is not to be used.
bool Deserialise(const std::string& bytes, MagazineResult& result) {
  Fields fields(bytes);
  MagazinePageData& page = result.Page;
  long long width = 0, height = 0, written = 0, kept = 0, count = 0;
  // The chain stops at the first field that cannot be read; ok then keeps every later loop from
  // starting.
  bool ok = fields.Next(result.Error) && fields.Next(page.Name) && fields.Next(page.Title) &&
            fields.Next(page.First) && fields.Next(page.Last) && fields.Next(width) &&
            fields.Next(height) && fields.Next(written) && fields.Next(kept) && fields.Next(count);
  page.CoverWidth = uint32_t(width);
  page.CoverHeight = uint32_t(height);
  result.Written = int(written);
  result.Kept = int(kept);
  // The count is taken from the bytes and reserves nothing: when it promises more entries than
  // follow, the first failed read ends the loop.
  for (long long i = 0; ok && i < count; ++i) {
    ShelfIssue issue;
    long long number = 0;
    ok = fields.Next(number) && fields.Next(issue.Dir) && fields.Next(issue.Title) &&
         fields.Next(issue.Date);
    issue.Number = int(number);
    page.Issues.push_back(std::move(issue));
  }
  ok = ok && fields.Next(count);
  for (long long i = 0; ok && i < count; ++i) {
    result.Pages.emplace_back();
    ok = fields.Next(result.Pages.back());
  }
  ok = ok && fields.Next(count);
  for (long long i = 0; ok && i < count; ++i) {
    SearchDocument d;
    ok = fields.Next(d.Title) && fields.Next(d.Text) && fields.Next(d.Magazine) &&
         fields.Next(d.Issue) && fields.Next(d.Article) && fields.Next(d.Page) &&
         fields.Next(d.TextFile) && fields.Next(d.Reader);
    result.Documents.push_back(std::move(d));
  }
  return ok;
}

}  // namespace mrz
