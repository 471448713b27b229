/*
 * Runs a function in a forked child and brings its string back through a pipe. After StartForked
 * succeeds, ReceiveForked is called until it returns true, then EndForked once to reap the child.
 */
#include "tools/mrz/common/forked_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace mrz {
namespace {

void WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // The parent then just receives a shorter result.
    if (n <= 0) return;
    written += size_t(n);
  }
}

}  // namespace

bool StartForked(const std::function<std::string()>& work, ForkedProcess& process) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // What the parent has buffered would otherwise be written twice, once by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = work();
    // _exit does not flush stdio, so the child's buffered output would be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    WriteAll(fds[1], result);
    ::_exit(0);
  }
  ::close(fds[1]);
  process.Pid = pid;
  process.Pipe = fds[0];
  process.Received.clear();
  return true;
}

bool ReceiveForked(ForkedProcess& process) {
  char buffer[1 << 16];
  ssize_t n = ::read(process.Pipe, buffer, sizeof buffer);
  // An interrupted or not yet ready read is not the end; false asks for another call.
  if (n < 0) return errno != EINTR && errno != EAGAIN;
  process.Received.append(buffer, size_t(n));
  return n == 0;
}

int EndForked(ForkedProcess& process, bool kill) {
  if (kill) ::kill(process.Pid, SIGKILL);
  ::close(process.Pipe);
  // Closed before the wait, so a child blocked on a full pipe cannot hold up both processes.
  process.Pipe = -1;
  int status = 0;
  while (::waitpid(process.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace mrz
