// marziplex: the reader on the emulated PC, in a window or headless.
#include "host/command_line.h"
#include "host/reader.h"

int main(int argc, char** argv) {
  host::ParsedCommandLine parsed = host::ParseCommandLine(argc, argv);
  if (parsed.ExitNow) return *parsed.ExitNow;
  return host::RunReader(parsed.Options);
}
