// The toolkit on hostile arguments: it reads only regular files, under the manifest's folder
// unless told otherwise, and writes only the outputs it is given, replacing regular files
// atomically and writing through anything else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/mrz_run.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

// Three steps up from tests/security/toolkit_test.cpp reach the root of the source tree. A
// relative __FILE__ gives a relative path here, which then depends on the working directory of the
// test.
const fs::path Source = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path Manifest = Source / "tests" / "fixtures" / "mrz_issue" / "issue.toml";

// An empty fragment is found in any text, so a case whose message is "" passes this check whatever
// stderr holds.
bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

// lstat looks at the entry itself, so a link counts as "link" even when it leads to a device or to
// nothing. With stat, an output link replaced by a plain file would go unnoticed.
std::string Kind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISCHR(info.st_mode)) return "device";
  return S_ISDIR(info.st_mode) ? "folder" : "other";
}

// The tests take an empty result to mean that no staged file stayed behind. The iterator skips "."
// and "..", so a leading dot always belongs to a real entry.
std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of throwing.
std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolkitOutputs, RegularFilesAreReplacedAndAnythingElseIsWrittenThroughOrRefused) {
  TempDir dir;
  const fs::path out = dir.Path() / "out";
  // Every case packs this same manifest, so the bytes of this first pack are what each readable
  // output must hold. The comparison relies on two packs of one manifest being identical.
  MrzRun reference = Mrz({"pack", Manifest.string(), "-o", (dir.Path() / "REF.MRZ").string()});
  ASSERT_EQ(reference.Status, 0) << reference.Err;
  const std::string issue = Text(dir.Path() / "REF.MRZ");
  struct Case {
    const char* name;
    int status;
    const char* after;    // what the output is afterwards
    const char* message;  // in stderr, for a refusal
  } cases[] = {
      {"new", 0, "file", ""},
      {"regular", 0, "file", ""},
      {"link", 0, "link", ""},
      {"null", 0, "link", ""},
      {"device", 0, "device", ""},
      {"fifo", 0, "fifo", ""},
      {"dangling", 1, "link", "is a link to nothing"},
      {"folder", 1, "folder", "is a folder, not a file"},
  };
  for (const Case& c : cases) {
    // remove_all deletes a link and not what it leads to, so target.bin needs its own removal.
    // Left over from "link", it would give the "dangling" case a target.
    fs::remove_all(out);
    fs::remove(dir.Path() / "target.bin");
    const std::string name = c.name;
    if (name == "regular") dir.WriteFile("out", "old");
    if (name == "link") dir.WriteFile("target.bin", "old");
    // A relative target is resolved from the folder of the link, so both cases point at target.bin
    // beside out; only "link" has written that file.
    if (name == "link" || name == "dangling") fs::create_symlink("target.bin", out);
    if (name == "null") fs::create_symlink("/dev/null", out);
    if (name == "folder") fs::create_directory(out);
    if (name == "fifo") {
      ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
    }
    // Making a device node usually takes privileges, so the case is skipped where mknod fails. The
    // name is tested first, so no other case calls mknod. Character device 1,3 is the null device
    // on Linux.
    if (name == "device" && ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) continue;
    // The FIFO's reader is there before the toolkit writes (one nobody reads is refused); the
    // issue is smaller than the pipe holds, so it is read once the toolkit is done.
    int reader = name == "fifo" ? ::open(out.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    MrzRun run = Mrz({"pack", Manifest.string(), "-o", out.string()});
    std::string received;
    if (reader >= 0) {
      char buffer[4096];
      // Once the writer has closed the FIFO and the pipe is drained, read returns 0 and the loop
      // ends. Because the descriptor is non-blocking, an empty pipe that still has a writer gives
      // -1 and cannot hang the test.
      ssize_t n = 0;
      while ((n = ::read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, size_t(n));
      ::close(reader);
    }
    EXPECT_EQ(run.Status, c.status) << c.name << ": " << run.Err;
    EXPECT_EQ(Kind(out), c.after) << c.name;
    EXPECT_TRUE(Contains(run.Err, c.message)) << c.name << ": " << run.Err;
    EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{}) << c.name;
    // The null device keeps nothing to compare. For "link" the bytes must be in target.bin, which
    // together with the kind check shows the write went through the link.
    if (c.status == 0 && name != "null" && name != "device") {
      std::string written = name == "link"   ? Text(dir.Path() / "target.bin")
                            : name == "fifo" ? received
                                             : Text(out);
      EXPECT_EQ(written, issue) << c.name;
    }
  }
  // Run with enough privileges, a toolkit that replaced the target of the "null" link would have
  // damaged the machine's own device.
  EXPECT_EQ(Kind("/dev/null"), "device");

  // A write cut by the file size limit is reported, and leaves neither a temporary file nor
  // a changed output behind.
  fs::remove_all(out);
  dir.WriteFile("out", "old");
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // Only the soft limit is lowered, so the process may raise it again afterwards. It is restored
  // before the expectations, so that their output is not cut too. A write past the limit also
  // raises SIGXFSZ, which must not be left at its default action, or the process ends before "File
  // too large" can be reported.
  rlimit small = before;
  small.rlim_cur = 128;  // less than the issue, more than the message
  ::setrlimit(RLIMIT_FSIZE, &small);
  MrzRun cut = Mrz({"pack", Manifest.string(), "-o", out.string()});
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(cut.Status, 1);
  EXPECT_TRUE(Contains(cut.Err, "out: cannot write: File too large")) << cut.Err;
  EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Text(out), "old");
}

TEST(ToolkitOutputs, EveryVerbWritesThroughADeviceAndCheckWritesNothing) {
  TempDir dir;
  const fs::path null = dir.Path() / "null";
  fs::create_symlink("/dev/null", null);
  // Each entry is a whole command line, and its first word, the verb, labels the failures.
  const std::vector<std::vector<std::string>> runs = {
      {"pack", Manifest.string(), "-o", null.string()},
      {"pcx", (Source / "demo" / "art" / "credits.png").string(), "-o", null.string()},
      {"font", "-o", null.string()},
  };
  for (const auto& args : runs) {
    MrzRun run = Mrz(args);
    EXPECT_EQ(run.Status, 0) << args[0] << ": " << run.Err;
    EXPECT_EQ(Kind(null), "link") << args[0];
    EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{}) << args[0];
  }

  // This name must still be free at the end: --check wins over -o, and also works without it,
  // while a pack with neither is refused.
  const fs::path issue = dir.Path() / "ISSUE007.MRZ";
  MrzRun checked = Mrz({"pack", "--check", Manifest.string(), "-o", issue.string()});
  EXPECT_EQ(checked.Status, 0) << checked.Err;
  // The counts come from the fixture manifest, so adding a menu or an article there changes this
  // text.
  EXPECT_TRUE(Contains(checked.Out, "(checked, not written): 2 menus, 3 articles"));
  MrzRun alone = Mrz({"pack", "--check", Manifest.string()});
  EXPECT_EQ(alone.Status, 0) << alone.Err;
  EXPECT_EQ(Kind(issue), "nothing");
  MrzRun neither = Mrz({"pack", Manifest.string()});
  EXPECT_EQ(neither.Status, 1);
  EXPECT_TRUE(Contains(neither.Err, "give the issue to write with -o, or --check"));
}

// A file that claims more bytes than the reader could hold, without taking the disk space.
void WriteHugeSparseFile(const fs::path& path) {
  // resize_file needs an existing file, so an empty one is created and closed first.
  std::ofstream(path).close();
  // 800 * 1048576 is 838860800, the size the "info" case expects in its message, and it lies above
  // the 768 MB limit named there.
  fs::resize_file(path, uint64_t(800) << 20);
}

TEST(ToolkitInputs, FifosDevicesHugeFilesAndFilesOutsideTheFolderAreRefused) {
  TempDir outside;
  outside.WriteFile("secret.txt", "the user's own words");
  TempDir dir;
  dir.WriteFile("a.txt", "Text.");
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0644), 0);
  WriteHugeSparseFile(dir.Path() / "huge");
  fs::create_symlink(outside.Path() / "secret.txt", dir.Path() / "link.txt");
  // The folder serves two cases: "info" is handed a folder, and "sub/../../x.txt" starts inside
  // the manifest's folder but ends one level above it.
  fs::create_directory(dir.Path() / "sub");
  // This works only while both temporary folders share a parent: from dir, ".." and the other
  // folder's name lead to the secret.
  const std::string up = "../" + outside.Path().filename().string() + "/secret.txt";
  // "article" is shorthand of this table, not a verb passed to the toolkit: its second word
  // becomes the file of an article in a manifest written for the case.
  struct Case {
    std::vector<std::string> args;  // "DIR/" stands for the folder
    std::string message;
  } cases[] = {
      {{"info", "DIR/fifo"}, "DIR/fifo: is a FIFO, not an issue datafile"},
      {{"info", "/dev/zero"}, "/dev/zero: is a device, not an issue datafile"},
      {{"info", "DIR/huge"}, "838860800 bytes; an issue datafile may have at most 768 MB"},
      {{"info", "DIR/sub"}, "is a folder, not an issue datafile"},
      {{"pack", "DIR/fifo", "--check"}, "DIR/fifo: is a FIFO, not a manifest"},
      {{"pcx", "DIR/fifo", "-o", "DIR/x.pcx"}, "DIR/fifo: is a FIFO, not PNG art"},
      {{"font", "DIR/fifo", "-o", "DIR/x.dat"}, "DIR/fifo: is a FIFO, not a font"},
      {{"font", "--preview", "/dev/zero", "-o", "DIR/x.png"}, "is a device, not a FONT.DAT"},
      {{"pack", "/dev/zero", "--check"}, "/dev/zero: is a device, not a manifest"},
      {{"pack", "DIR/huge", "--check"}, "a manifest may have at most 1 MB"},
      {{"article", "/dev/zero"}, "file \"/dev/zero\" is outside the manifest's folder"},
      {{"article", "/etc/hostname"}, "file \"/etc/hostname\" is outside the manifest's folder"},
      {{"article", up}, "is outside the manifest's folder (give --allow-outside"},
      {{"article", "sub/../../x.txt"}, "is outside the manifest's folder"},
      {{"article", "link.txt"}, "is a link to " + (outside.Path() / "secret.txt").string()},
      {{"article", "fifo"}, "DIR/fifo: is a FIFO, not an article text"},
      {{"article", "huge"}, "an article text may have at most"},
  };
  for (Case& c : cases) {
    for (std::string& arg : c.args) {
      // Only a leading "DIR/" is replaced, so "DIR/fifo" becomes the fifo in dir, while "link.txt"
      // stays relative and reaches the manifest as written.
      if (arg.rfind("DIR/", 0) == 0) arg = (dir.Path() / arg.substr(4)).string();
    }
    if (c.args[0] == "article") {
      // The name is pasted into a quoted TOML string without escaping, so table entries must hold
      // no quotes or backslashes. The last check of this test packs the same manifest text
      // successfully, so a refusal here is due to the file named.
      dir.WriteFile("m.toml", "left = 1\ntop = 1\n[[article]]\ntitle = \"t\"\nfile = \"" +
                                  c.args[1] + "\"\n[[menu]]\n");
      c.args = {"pack", "--check", (dir.Path() / "m.toml").string()};
    }
    MrzRun run = Mrz(c.args);
    std::string wanted = c.message;
    // Messages that begin with the path are expanded like the arguments; the others are fragments
    // matched anywhere in stderr.
    if (wanted.rfind("DIR/", 0) == 0) wanted = (dir.Path() / wanted.substr(4)).string();
    EXPECT_EQ(run.Status, 1) << c.args[1];
    EXPECT_TRUE(Contains(run.Err, wanted)) << run.Err << "wanted: " << wanted;
  }
  // Told to, the toolkit packs a text from elsewhere.
  dir.WriteFile("m.toml",
                "left = 1\ntop = 1\n[[article]]\ntitle = \"t\"\nfile = \"" + up + "\"\n[[menu]]\n");
  // The path is the one refused in the table, so the flag alone makes the difference.
  MrzRun allowed = Mrz({"pack", "--check", "--allow-outside", (dir.Path() / "m.toml").string()});
  EXPECT_EQ(allowed.Status, 0) << allowed.Err;
}

}  // namespace
