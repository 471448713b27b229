// Faults from outside, one table: files that vanish, shrink, grow or cannot be read, a folder
// that refuses the new index, and memory that runs out at each allocation in turn. The real
// reader runs headless on a copy of the demo magazine; each row arms a hook in the emulated
// PC's DOS file system or memory manager and names the outcome it must end with: the message
// and status the program gives for that failure, or a run that goes on to the end of its
// script. None may crash, and MRZ.IDX is never lost.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/reader.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/test_machine.h"

// The wave's tables come from the ordinary heap: a test may refuse a block of their size.
namespace {
size_t refusedHeapSize = 0;
}
// GCC's optimiser pairs libstdc++'s inlined deletes with the malloc inside this operator new and
// calls them mismatched; both sides here are malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  if (size != 0 && size == refusedHeapSize) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

namespace fs = std::filesystem;
using platform::DosCall;

fs::path Demo() {
  const char* build = std::getenv("MARZIPLEX_BUILD");
  return fs::path(build != nullptr ? build : ".") / "demo";
}

std::vector<uint8_t> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys of a session that reaches every allocation of the reader: issue 1's first menu,
// an article, the credits, an article again and the wave in it.
constexpr const char* Tour =
    "Enter Enter Esc Down Down Down Right Space Up Up Up Right "
    "F7 F2 F9 F4 F8 F1 F6 F2 F7 F4 Space Esc Esc";

struct Outcome {
  int Status = -1;
  std::string Out;
};

struct Row {
  std::string Name;
  std::string Keys = Tour;
  std::function<int(DosCall&, const fs::path& folder)> Dos;  // a DOS fault hook
  std::function<bool(uint32_t size, int index)> Refuse;      // which allocations fail
  size_t RefusedHeapSize = 0;
  int Status = 0;                                     // the exit status it must end with
  std::string Expected;                               // a text it must print ("" for none)
  std::function<void(const fs::path& folder)> After;  // what must hold of the folder afterwards
};

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { Reset({1, 2, 3, 7}); }

  // The demo magazine afresh, with an index of the issues given.
  void Reset(const std::vector<int>& issues) {
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir.Path())) {
      fs::remove_all(entry.path());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Demo())) {
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), Dir.Path() / entry.path().filename());
    }
    std::vector<uint8_t> index(999, 0);
    for (int n : issues) index[size_t(n - 1)] = 1;
    Dir.WriteFile("MRZ.IDX", index);
    OldIndex = index;
  }

  Outcome Run(const Row& row) {
    host::ReaderOptions options;
    options.Headless = true;
    options.Directory = Dir.Path();
    options.Keys = row.Keys;
    fs::path folder = Dir.Path();
    options.PrepareMachine = [&row, folder](platform::Machine& machine) {
      if (row.Dos) {
        machine.FileSystem().SetFaultHook(
            [&row, folder](DosCall& call) { return row.Dos(call, folder); });
      }
      if (row.Refuse) {
        machine.Mem().SetRefusal(
            [&row, index = 0](uint32_t size) mutable { return row.Refuse(size, ++index); });
      }
    };
    refusedHeapSize = row.RefusedHeapSize;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.Status = host::RunReader(options);
    refusedHeapSize = 0;
    outcome.Out = testing::internal::GetCapturedStdout();
    outcome.Out += testing::internal::GetCapturedStderr();
    return outcome;
  }

  // What every row promises whatever it injects: no fault, an index as it was (or one holding
  // the issues that are there), and no temporary index left behind.
  void CheckAlways(const Row& row, const Outcome& outcome) {
    EXPECT_NE(outcome.Status, 216) << row.Name << ": " << outcome.Out;
    EXPECT_EQ(outcome.Out.find("runtime error 216"), std::string::npos) << row.Name;
    std::vector<uint8_t> index = Slurp(Dir.Path() / "MRZ.IDX");
    EXPECT_EQ(index.size(), 999u) << row.Name << ": the index was lost";
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir.Path())) {
      EXPECT_NE(entry.path().extension(), ".TMP") << row.Name << ": " << entry.path();
    }
  }

  testing_support::TempDir Dir;
  std::vector<uint8_t> OldIndex;
};

// The first line of what the program said, for the table printed with the results.
std::string Said(const std::string& out) {
  size_t at = out.find("Errorcode");
  if (at == std::string::npos) at = out.find("Could not");
  if (at == std::string::npos) at = out.find("runtime error");
  if (at == std::string::npos) at = out.find("I/O error");
  if (at == std::string::npos) return "(runs to the end of its script)";
  std::string said = out.substr(at, 70);
  for (char& c : said) c = c == '\n' || c == '\r' ? ' ' : c;
  return said;
}

// A DOS hook that acts on the Nth operation of a kind on one name.
std::function<int(DosCall&, const fs::path&)> OnCall(
    DosCall::Kind kind, std::string name, int nth,
    std::function<int(DosCall&, const fs::path&)> act) {
  return [=, seen = std::make_shared<int>(0)](DosCall& call, const fs::path& folder) {
    std::string called = call.Name;
    for (char& c : called) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (call.What != kind || called.rfind(name, 0) != 0 || ++*seen != nth) return 0;
    return act(call, folder);
  };
}

std::function<int(DosCall&, const fs::path&)> Fails(int error) {
  return [error](DosCall&, const fs::path&) { return error; };
}

std::function<int(DosCall&, const fs::path&)> Deletes(const char* name) {
  return [name](DosCall&, const fs::path& folder) {
    fs::remove(folder / name);
    return 0;
  };
}

std::function<int(DosCall&, const fs::path&)> ResizesTo(const char* name, int64_t change) {
  return [name, change](DosCall&, const fs::path& folder) {
    uintmax_t size = fs::file_size(folder / name);
    fs::resize_file(folder / name,
                    change < 0 ? size - uintmax_t(-change) : size + uintmax_t(change));
    return 0;
  };
}

// The width times the height of a PCX picture: the size of the bitmap it loads into.
uint32_t PcxArea(const fs::path& file) {
  std::vector<uint8_t> header = Slurp(file);
  auto word = [&](size_t at) { return uint32_t(header[at] | header[at + 1] << 8); };
  return (word(8) - word(4) + 1) * (word(10) - word(6) + 1);
}

// Where an issue's body starts: after the header, the tables and the titles.
uint32_t BodyStart(const std::vector<uint8_t>& issue) {
  uint32_t at = 26 + 4u * issue[24] + 4u * issue[25];
  for (int i = 0; i < issue[25]; ++i) at += 1u + issue[at];
  return at;
}

// The index (from 1) of the Nth allocation of SIZE in a run, 0 when there is none.
int IndexOf(const std::vector<uint32_t>& sizes, uint32_t size, int nth = 1) {
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] == size && --nth == 0) return int(i + 1);
  }
  return 0;
}

std::function<bool(uint32_t, int)> RefuseOnly(int index) {
  return [index](uint32_t, int at) { return at == index; };
}

}  // namespace

namespace {

// Runs the rows, each on a fresh copy of the magazine, and prints what each ended with.
void RunRows(Faults& faults, const std::vector<Row>& rows,
             const std::function<Outcome(const Row&)>& run,
             const std::function<void(const Row&, const Outcome&)>& check) {
  for (const Row& row : rows) {
    Outcome outcome = run(row);
    std::printf("fault | %-58s | %3d | %s\n", row.Name.c_str(), outcome.Status,
                Said(outcome.Out).c_str());
    EXPECT_EQ(outcome.Status, row.Status) << row.Name << ":\n" << outcome.Out;
    if (!row.Expected.empty()) {
      EXPECT_NE(outcome.Out.find(row.Expected), std::string::npos) << row.Name << ":\n"
                                                                   << outcome.Out;
    }
    check(row, outcome);
  }
  (void)faults;
}

}  // namespace

TEST_F(Faults, EachFaultEndsWithItsMessageOrRunsOnAndNeverCrashes) {
  // The allocations of the tour in order, to aim at each of them.
  std::vector<uint32_t> sizes;
  Row clean{.Name = "no fault"};
  clean.Refuse = [&sizes](uint32_t size, int) {
    sizes.push_back(size);
    return false;
  };
  ASSERT_EQ(Run(clean).Status, 0);
  const fs::path demo = Demo();
  std::vector<uint8_t> issue = Slurp(demo / "ISSUE001.MRZ");
  const int readerBuffer = IndexOf(sizes, 629 * 330);
  const int creditsFile = IndexOf(sizes, uint32_t(fs::file_size(demo / "CREDITS.PCX")));
  const int creditsPicture = IndexOf(sizes, PcxArea(demo / "CREDITS.PCX"));
  const int titleFile = IndexOf(sizes, uint32_t(fs::file_size(demo / "marziple.pcx")));
  const int titlePicture = IndexOf(sizes, PcxArea(demo / "marziple.pcx"));
  const int body = IndexOf(sizes, uint32_t(issue.size()) - BodyStart(issue));
  const int wave = IndexOf(sizes, 560 * 200);
  for (int found :
       {readerBuffer, creditsFile, creditsPicture, titleFile, titlePicture, body, wave}) {
    ASSERT_NE(found, 0) << "an allocation of the tour was not found";
  }
  // After the body: the first menu's canvas, the article's save block, the credits' one.
  const int canvas = body + 1, articleSave = body + 2, creditsSave = body + 3;
  auto indexKept = [this](const fs::path& folder) {
    EXPECT_EQ(Slurp(folder / "MRZ.IDX"), OldIndex) << "the old index did not survive";
  };
  auto issueOneGone = [](const fs::path& folder) {
    std::vector<uint8_t> index = Slurp(folder / "MRZ.IDX");
    EXPECT_TRUE(index.size() == 999 && index[0] == 0 && index[1] == 1);
  };
  const std::string noBlit = "Errorcode: 5\nUnable to allocate memory for blit buffer.";
  const char* rescan = "F12 Enter Esc";
  std::vector<Row> rows = {
      {.Name = "issue deleted between the list and the load",
       .Dos = OnCall(DosCall::Find, "ISSUE001.MRZ", 2, Deletes("ISSUE001.MRZ")),
       .Status = 1,
       .Expected = "Errorcode: 4\nIssue datafile does not exist."},
      {.Name = "issue deleted after the load's check, before its open",
       .Dos = OnCall(DosCall::Open, "ISSUE001.MRZ", 1, Deletes("ISSUE001.MRZ")),
       .Status = 2,
       .Expected = "I/O error 2"},
      {.Name = "issue deleted before Enter: the list is scanned again",
       .Dos = OnCall(DosCall::Find, "ISSUE001.MRZ", 1, Deletes("ISSUE001.MRZ")),
       .After = issueOneGone},
      {.Name = "issue unreadable",
       .Dos = OnCall(DosCall::Read, "ISSUE001.MRZ", 1, Fails(30)),
       .Status = 30,
       .Expected = "I/O error 30"},
      {.Name = "font unreadable",
       .Dos = OnCall(DosCall::Read, "FONT.DAT", 1, Fails(30)),
       .Status = 30,
       .Expected = "I/O error 30"},
      {.Name = "title picture unreadable",
       .Dos = OnCall(DosCall::Read, "MARZIPLE.PCX", 1, Fails(30)),
       .Status = 30,
       .Expected = "I/O error 30"},
      {.Name = "index unreadable at the start",
       .Dos = OnCall(DosCall::Read, "MRZ.IDX", 1, Fails(30)),
       .Status = 30,
       .Expected = "I/O error 30",
       .After = indexKept},
      {.Name = "read-only folder when F12 rewrites MRZ.IDX",
       .Keys = rescan,
       .Dos = OnCall(DosCall::CreateUnique, "MRZ", 1, Fails(5)),
       .Status = 5,
       .Expected = "I/O error 5",
       .After = indexKept},
      {.Name = "full disk when F12 rewrites MRZ.IDX",
       .Keys = rescan,
       .Dos = OnCall(DosCall::Write, "MRZ", 1,
                     [](DosCall& call, const fs::path&) {
                       call.Count = 100;
                       return 0;
                     }),
       .Status = 101,
       .Expected = "I/O error 101",
       .After = indexKept},
      {.Name = "index rename refused when F12 rewrites MRZ.IDX",
       .Keys = rescan,
       .Dos = OnCall(DosCall::Replace, "MRZ.IDX", 1, Fails(5)),
       .Status = 5,
       .Expected = "I/O error 5",
       .After = indexKept},
      {.Name = "issue grows while it is read",
       .Dos = OnCall(DosCall::Read, "ISSUE001.MRZ", 1, ResizesTo("ISSUE001.MRZ", 5000))},
      {.Name = "issue shrinks into its tables while it is read",
       .Dos = OnCall(DosCall::Read, "ISSUE001.MRZ", 1,
                     ResizesTo("ISSUE001.MRZ", -int64_t(issue.size() - 30))),
       .Status = 100,
       .Expected = "I/O error 100"},
      {.Name = "issue shrinks into its body while it is read",
       .Dos = OnCall(DosCall::Read, "ISSUE001.MRZ", 1, ResizesTo("ISSUE001.MRZ", -1000))},
      {.Name = "memory: font block refused once (the load tries again)", .Refuse = RefuseOnly(1)},
      {.Name = "memory: font block refused every time",
       .Refuse = [](uint32_t, int at) { return at <= 5; },
       .Status = 1,
       .Expected = "Errorcode: 2\nUnable to load font."},
      {.Name = "memory: reader buffer refused",
       .Refuse = RefuseOnly(readerBuffer),
       .Status = 1,
       .Expected = "Could not allocate reader buffer area."},
      {.Name = "memory: credits picture's file block refused", .Refuse = RefuseOnly(creditsFile)},
      {.Name = "memory: credits picture refused", .Refuse = RefuseOnly(creditsPicture)},
      {.Name = "memory: title picture's file block refused", .Refuse = RefuseOnly(titleFile)},
      {.Name = "memory: title picture refused", .Refuse = RefuseOnly(titlePicture)},
      {.Name = "memory: issue body refused (the load fails, Enter again works)",
       .Keys = std::string("Enter ") + Tour,
       .Refuse = RefuseOnly(body)},
      {.Name = "memory: menu canvas refused", .Refuse = RefuseOnly(canvas)},
      {.Name = "memory: article's save block refused",
       .Refuse = RefuseOnly(articleSave),
       .Status = 1,
       .Expected = noBlit},
      {.Name = "memory: credits' save block refused",
       .Refuse = RefuseOnly(creditsSave),
       .Status = 1,
       .Expected = noBlit},
      {.Name = "memory: the wave's bitmap refused", .Refuse = RefuseOnly(wave)},
      {.Name = "memory: the wave's table refused (ordinary heap)",
       .RefusedHeapSize = 64 * 128,
       .Status = 203,
       .Expected = "runtime error 203"},
  };
  RunRows(
      *this, rows,
      [this](const Row& row) {
        Reset({1, 2, 3, 7});
        return Run(row);
      },
      [this](const Row& row, const Outcome& outcome) {
        CheckAlways(row, outcome);
        if (row.After) row.After(Dir.Path());
      });
}

// An issue cut short at every length from nothing to its whole size: the reader stops with
// I/O error 100 while the header, tables or titles are incomplete, and from there on reads
// what there is without ever reading past it.
TEST_F(Faults, AnIssueCutAtEveryLengthStopsWithError100OrReadsWhatIsThere) {
  Dir.WriteFile(
      "cut.toml",
      "left = 40\ntop = 150\n[[article]]\ntitle = \"A\"\nfile = \"a.txt\"\n"
      "[[article]]\ntitle = \"Be\"\nfile = \"b.txt\"\n"
      "[[menu]]\nentries = [{ text = \"A\", article = 0 }, { separator = true },\n"
      "  { text = \"M\", submenu = 1 }]\n[[menu]]\nentries = [{ text = \"B\", article = 1 }]\n");
  Dir.WriteFile("a.txt", "Short.\n\nTwo paragraphs.\n");
  Dir.WriteFile("b.txt", "The last article runs to the end of the file.\n");
  const char* build = std::getenv("MARZIPLEX_BUILD");
  std::string command = (fs::path(build != nullptr ? build : ".") / "tools/mrz/mrz").string() +
                        " pack " + (Dir.Path() / "cut.toml").string() + " -o " +
                        (Dir.Path() / "ISSUE009.MRZ").string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<uint8_t> whole = Slurp(Dir.Path() / "ISSUE009.MRZ");
  const uint32_t bodyStart = BodyStart(whole);
  std::set<int> statuses;
  for (size_t length = 0; length <= whole.size(); ++length) {
    Reset({1, 2, 3, 7, 9});
    Dir.WriteFile("ISSUE009.MRZ",
                  std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
    Row row{.Name = "ISSUE009.MRZ cut to " + std::to_string(length) + " bytes",
            .Keys = "End Enter Enter Esc Down Down Enter Enter Esc Esc Esc"};
    Outcome outcome = Run(row);
    statuses.insert(outcome.Status);
    EXPECT_EQ(outcome.Status, length < bodyStart ? 100 : 0) << row.Name << ":\n" << outcome.Out;
    CheckAlways(row, outcome);
  }
  std::printf("fault | %-58s | %s | %zu lengths, body from byte %u\n", "issue cut at every length",
              "100 / 0", whole.size() + 1, bodyStart);
  EXPECT_EQ(statuses, (std::set<int>{0, 100}));
}
