// mrz: the magazine toolkit. Makes and inspects issue datafiles, fonts and pictures.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"

namespace {

int Run(int argc, char** argv) {
  CLI::App cli{"mrz: the Marziplex magazine toolkit", "mrz"};
  cli.require_subcommand(1);
  cli.set_version_flag("--version", "mrz " MARZIPLEX_VERSION);
  int status = 0;
  auto& verbs = mrz::Verbs();
  std::sort(verbs.begin(), verbs.end(),
            [](const auto& a, const auto& b) { return a.Name < b.Name; });
  for (auto& verb : verbs) verb.Setup(cli, status);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return mrz::EndOfParse(cli, error);
  }
  return status;
}

}  // namespace

// What a verb did not foresee (no memory, a library's own exception) ends the tool with a
// message and status 1 rather than an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mrz: %s\n", mrz::Printable(error.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "mrz: stopped by an unexpected error\n");
  }
  return 1;
}
