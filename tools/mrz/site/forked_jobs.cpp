#include "tools/mrz/site/forked_jobs.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace mrz {
namespace {

struct Worker {
  pid_t Pid = -1;
  int Pipe = -1;
  size_t Job = 0;
  std::string Received;
};

void WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += size_t(n);
  }
}

bool Start(size_t job, const std::function<std::string(size_t)>& work, Worker& worker) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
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
    std::string result = work(job);
    std::fflush(stdout);
    std::fflush(stderr);
    WriteAll(fds[1], result);
    ::_exit(0);
  }
  ::close(fds[1]);
  worker = Worker{pid, fds[0], job, ""};
  return true;
}

// Reads what the worker sent; true once it has sent everything.
bool Receive(Worker& worker) {
  char buffer[1 << 16];
  ssize_t n = ::read(worker.Pipe, buffer, sizeof buffer);
  if (n < 0) return errno != EINTR && errno != EAGAIN;
  worker.Received.append(buffer, size_t(n));
  return n == 0;
}

void Finish(Worker& worker, std::vector<std::string>& results) {
  ::close(worker.Pipe);
  int status = 0;
  while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  results[worker.Job] = std::move(worker.Received);
}

}  // namespace

std::vector<std::string> RunForked(size_t count, int jobs,
                                   const std::function<std::string(size_t)>& job) {
  std::vector<std::string> results(count);
  std::vector<Worker> running;
  size_t next = 0;
  const size_t most = size_t(std::max(jobs, 1));
  while (next < count || !running.empty()) {
    while (next < count && running.size() < most) {
      Worker worker;
      if (!Start(next, job, worker)) {
        results[next] = job(next);  // no process to spare: the work is done here
      } else {
        running.push_back(std::move(worker));
      }
      ++next;
    }
    if (running.empty()) continue;
    std::vector<pollfd> fds;
    for (const Worker& worker : running) fds.push_back({worker.Pipe, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) std::abort();
    for (size_t i = running.size(); i-- > 0;) {
      if (fds[i].revents == 0 || !Receive(running[i])) continue;
      Finish(running[i], results);
      running.erase(running.begin() + ptrdiff_t(i));
    }
  }
  return results;
}

void Fields::Add(const std::string& field) { bytes_ += std::to_string(field.size()) + ":" + field; }

bool Fields::Next(std::string& field) {
  size_t colon = bytes_.find(':', at_);
  if (colon == std::string::npos || colon == at_ || colon - at_ > 12) return false;
  size_t length = 0;
  for (size_t i = at_; i < colon; ++i) {
    if (bytes_[i] < '0' || bytes_[i] > '9') return false;
    length = length * 10 + size_t(bytes_[i] - '0');
  }
  if (length > bytes_.size() - colon - 1) return false;
  field = bytes_.substr(colon + 1, length);
  at_ = colon + 1 + length;
  return true;
}

bool Fields::Next(long long& number) {
  std::string field;
  if (!Next(field) || field.empty() || field.size() > 18) return false;
  char* end = nullptr;
  number = std::strtoll(field.c_str(), &end, 10);
  return end == field.c_str() + field.size();
}

}  // namespace mrz
