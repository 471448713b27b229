// The reader in a web page: the page has put the magazine's first files into /magazine (the
// font, the title picture, the index) and passes the video card's name, then the program's own
// command line. The issues and the credits picture stay on the site until the reader opens
// them: they are members of the magazine, fetched whole when opened, while the program waits.
#include <emscripten.h>

#include <array>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/program.h"
#include "host/scaling.h"
#include "host/web/web_host.h"
#include "platform/machine.h"
#include "platform/magazine_members.h"

EM_JS(void, web_program_ended, (int status), { Module.marziplex.programEnded(status); });
// The files the page fetches only when the reader opens them: how many, each one's name (into
// a buffer of capacity bytes; its length, or -1 when it does not fit) and size in bytes.
EM_JS(int, web_member_count, (), { return Module.marziplex.members().length; });
EM_JS(int, web_member_name, (int index, char* into, int capacity), {
  const name = Module.marziplex.members()[index].name;
  if (name.length >= capacity) return -1;
  for (let i = 0; i < name.length; i++) HEAPU8[into + i] = name.charCodeAt(i) & 0x7f;
  return name.length;
});
EM_JS(double, web_member_size, (int index), { return Module.marziplex.members()[index].size; });
// Fetches member index into `size` bytes at `into`; the bytes fetched, or -1 on failure. The
// heap is written through its view as it is after the wait, which may have grown the memory.
EM_ASYNC_JS(double, web_fetch_member, (int index, uint8_t* into, double size), {
  const data = await Module.marziplex.fetchMember(index);
  if (!data || data.length != size) return -1;
  HEAPU8.set(data, into);
  return data.length;
});

namespace {

class PageMembers : public platform::MemberSource {
 public:
  PageMembers() {
    int count = web_member_count();
    for (int i = 0; i < count; ++i) {
      std::array<char, 64> name{};
      int length = web_member_name(i, name.data(), int(name.size()));
      double size = web_member_size(i);
      if (length <= 0 || !(size >= 0 && size <= double(platform::MemberSizeLimit))) continue;
      members_.push_back({ToUpper(std::string(name.data(), size_t(length))), uint64_t(size)});
      indices_.push_back(i);
    }
  }
  const std::vector<platform::Member>& Members() const override { return members_; }
  bool Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const override {
    const platform::Member& member = members_.at(index);
    bytes.assign(size_t(member.Size), 0);
    if (web_fetch_member(indices_[index], bytes.data(), double(member.Size)) < 0) {
      problem = member.DosName + ": could not be fetched from the site";
      return false;
    }
    return true;
  }

 private:
  static std::string ToUpper(std::string name) {
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  std::vector<platform::Member> members_;
  std::vector<int> indices_;  // each member's place in the page's list
};

int RunInPage(int argc, char** argv) {
  platform::MachineConfig config;
  config.Directory = "/magazine";
  auto members = std::make_shared<PageMembers>();
  if (!members->Members().empty()) config.Members = members;
  if (argc > 1) config.Card = argv[1];
  for (int i = 2; i < argc; ++i) config.Parameters.emplace_back(argv[i]);
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = std::make_unique<platform::Machine>(config);
  } catch (const std::invalid_argument& error) {
    host::Report(error.what());
    return host::UsageError;
  }
  host::WebHost page(*machine);
  host::HostAttachment attachment(*machine, page);
  platform::MachineScope scope(*machine);
  int status = host::RunProgram();
  page.ShowLastFrame();
  return status;
}

}  // namespace

// The scaling rule for the page, which counts CSS pixels at its devicePixelRatio, one field of
// the fit at a time: 0 X, 1 Y, 2 Width, 3 Height (device pixels), 4 the whole scale, 5 whether
// the picture is resampled. The page asks on every layout change, and the window's rule and the
// page's never drift apart.
extern "C" EMSCRIPTEN_KEEPALIVE int marziplex_fit(int frameWidth, int frameHeight, int spaceWidth,
                                                  int spaceHeight, double density, int wholePixels,
                                                  int field) {
  host::Fit fit =
      host::FitFrame(frameWidth, frameHeight, spaceWidth, spaceHeight, density,
                     wholePixels != 0 ? host::Scaling::WholePixels : host::Scaling::Fill);
  const int fields[] = {fit.Place.X,      fit.Place.Y, fit.Place.Width,
                        fit.Place.Height, fit.Scale,   fit.Resampled ? 1 : 0};
  return field >= 0 && field < 6 ? fields[field] : 0;
}

int main(int argc, char** argv) {
  int status = RunInPage(argc, argv);
  web_program_ended(status);
  return status;
}
