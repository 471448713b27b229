#pragma once
// One piece of work in a forked process of its own, its result coming back as bytes through a
// pipe: the reader's code keeps one emulated PC per process, so work that runs it in parallel
// runs in processes. The child ends with _exit, so the parent's scratch folders and buffers
// stay the parent's.
#include <sys/types.h>

#include <functional>
#include <string>

namespace mrz {

struct ForkedProcess {
  pid_t Pid = -1;
  int Pipe = -1;  // the parent's end, read until the child closes it
  std::string Received;
};

// Starts work() in a child process; false when no process (or pipe) could be made.
bool StartForked(const std::function<std::string()>& work, ForkedProcess& process);

// Reads what the child has sent; true once it has sent everything (or the pipe failed).
bool ReceiveForked(ForkedProcess& process);

// Closes the pipe and waits for the child to end; its wait status. With kill, the child is
// stopped first.
int EndForked(ForkedProcess& process, bool kill = false);

}  // namespace mrz
