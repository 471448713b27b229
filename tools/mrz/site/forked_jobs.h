#pragma once
// Work spread over processes: the reader's code keeps one emulated PC per process, so jobs
// that run it go each into a forked process of its own, and send back their result as bytes.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mrz {

// job(i) for every i below count, up to jobs at once, each in a forked process whose result
// is the string job returns; a worker that ends without one gives nullopt's stand-in, "".
// The child ends with _exit: the parent's scratch folders and buffers stay the parent's.
std::vector<std::string> RunForked(size_t count, int jobs,
                                   const std::function<std::string(size_t)>& job);

// A result's fields as length-prefixed strings, so that any bytes go through.
class Fields {
 public:
  Fields() = default;
  explicit Fields(std::string bytes) : bytes_(std::move(bytes)) {}

  void Add(const std::string& field);
  void Add(long long number) { Add(std::to_string(number)); }
  // The next field; false once the bytes end or are not fields.
  bool Next(std::string& field);
  bool Next(long long& number);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

}  // namespace mrz
