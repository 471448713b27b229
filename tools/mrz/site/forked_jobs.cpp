/*
 * Runs jobs in child processes and packs their results as bytes. RunForked keeps up to the allowed
 * number of children going, waits on their pipes with poll, and files each result under its job's
 * index, so the order of finishing doesn't matter. Fields writes and reads the length-prefixed
 * format, where "ab" becomes "2:ab".
 */
#include "tools/mrz/site/forked_jobs.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/mrz/common/forked_process.h"

namespace mrz {
namespace {

struct Worker {
  ForkedProcess Process;
  size_t Job = 0;
};

}  // namespace

std::vector<std::string> RunForked(size_t count, int jobs,
                                   const std::function<std::string(size_t)>& job) {
  std::vector<std::string> results(count);
  std::vector<Worker> running;
  size_t next = 0;
  const size_t most = size_t(std::max(jobs, 1));
  while (next < count || !running.empty()) {
    while (next < count && running.size() < most) {
      Worker worker{{}, next};
      // next is captured by value, as the loop moves on while the child works.
      if (!StartForked([&job, next] { return job(next); }, worker.Process)) {
        results[next] = job(next);  // no process to spare: the work is done here
      } else {
        running.push_back(std::move(worker));
      }
      ++next;
    }
    if (running.empty()) continue;
    std::vector<pollfd> fds;
    for (const Worker& worker : running) fds.push_back({worker.Process.Pipe, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) std::abort();
    // Backwards, so that an erase shifts just the entries already handled and fds[i] still matches
    // running[i].
    for (size_t i = running.size(); i-- > 0;) {
      if (fds[i].revents == 0 || !ReceiveForked(running[i].Process)) continue;
      EndForked(running[i].Process);
      results[running[i].Job] = std::move(running[i].Process.Received);
      running.erase(running.begin() + ptrdiff_t(i));
    }
  }
  return results;
}

void Fields::Add(const std::string& field) { bytes_ += std::to_string(field.size()) + ":" + field; }

bool Fields::Next(std::string& field) {
  size_t colon = bytes_.find(':', at_);
  // At most 12 digits, so length can't overflow.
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
  // 18 characters, sign included, fit a long long.
  if (!Next(field) || field.empty() || field.size() > 18) return false;
  char* end = nullptr;
  number = std::strtoll(field.c_str(), &end, 10);
  return end == field.c_str() + field.size();
}

}  // namespace mrz
