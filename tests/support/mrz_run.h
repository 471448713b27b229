/*
 * Each call builds a fresh parser in the test's own process, so no parsed option carries over to
 * the next, and returns status and output together.
 */
#pragma once
// Runs the toolkit's command line as its main does, with stdout and stderr captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mrz/common/verb.h"

namespace testing_support {

struct MrzRun {
  int Status = 0;
  std::string Out;
  std::string Err;
};

inline MrzRun Mrz(std::vector<std::string> args) {
  CLI::App cli{"mrz", "mrz"};
  cli.require_subcommand(1);
  MrzRun run;
  // Verbs report through run.Status, so run must outlive the parse.
  for (auto& verb : mrz::Verbs()) verb.Setup(cli, run.Status);
  // CLI11 skips argv[0] as the program's name.
  args.insert(args.begin(), "mrz");
  std::vector<const char*> argv;
  // These pointers borrow from args, which must not change until the parse ends.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    cli.parse(int(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help, so a ParseError need not mean failure.
    run.Status = mrz::EndOfParse(cli, error);
  }
  run.Out = testing::internal::GetCapturedStdout();
  run.Err = testing::internal::GetCapturedStderr();
  return run;
}

}  // namespace testing_support
