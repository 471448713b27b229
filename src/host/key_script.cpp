#include "host/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace host {
namespace {

// The longest wait a script may ask for: a day, far beyond any use, and small enough that the
// virtual clock cannot overflow.
constexpr uint32_t LongestWaitMillis = 24u * 60 * 60 * 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The next blank-separated token of the stream; empty at its end. One longer than any token
// can be is refused by its start, before it grows further.
std::string NextToken(std::istream& in) {
  std::string token;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (!IsBlank(char(c))) {
      token.push_back(char(c));
    } else if (!token.empty()) {
      break;
    }
    if (token.size() > KeyScriptTokenLimit) throw KeyScriptError(token.substr(0, 32) + "...");
  }
  return token;
}

// Reads through a descriptor, no further than a given number of bytes, and can start again
// from the beginning (KeyScriptReader::CheckAll).
class LimitedFileBuffer : public std::streambuf {
 public:
  LimitedFileBuffer(int fd, uint64_t size) : fd_(fd), size_(size) {}
  LimitedFileBuffer(const LimitedFileBuffer&) = delete;
  LimitedFileBuffer& operator=(const LimitedFileBuffer&) = delete;
  ~LimitedFileBuffer() override { ::close(fd_); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (read_ >= size_) return traits_type::eof();
    size_t wanted = size_t(std::min<uint64_t>(buffer_.size(), size_ - read_));
    ssize_t n = -1;
    do {
      n = ::read(fd_, buffer_.data(), wanted);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    read_ += uint64_t(n);
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(buffer_[0]);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    if (position != pos_type(0) || (which & std::ios_base::in) == 0 ||
        ::lseek(fd_, 0, SEEK_SET) != 0) {
      return pos_type(off_type(-1));
    }
    read_ = 0;
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    return position;
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override {
    if (offset == 0 && from == std::ios_base::beg) return seekpos(pos_type(0), which);
    return pos_type(off_type(-1));
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t read_ = 0;
  std::array<char, size_t(64) << 10> buffer_{};
};

// An input stream that owns its buffer (made first, as a base, so that it outlives the stream).
struct BufferHolder {
  BufferHolder(int fd, uint64_t size) : Buffer(fd, size) {}
  LimitedFileBuffer Buffer;
};
class LimitedFileStream : private BufferHolder, public std::istream {
 public:
  LimitedFileStream(int fd, uint64_t size) : BufferHolder(fd, size), std::istream(&Buffer) {}
};

// The token as a terminal can show it: control bytes (a binary file's) as \xNN.
std::string Printable(const std::string& token) {
  std::string shown;
  for (char c : token) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// 0xNN: a raw make code, so 01h to 7Fh (00h is no key, 80h and above are break codes).
std::optional<KeyCode> RawMakeCode(std::string_view token) {
  if (token.size() != 4 || !(StartsWith(token, "0x") || StartsWith(token, "0X"))) {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(token.data() + 2, token.data() + 4, value, 16);
  if (error != std::errc() || end != token.data() + 4) return std::nullopt;
  if (value == 0 || value > 0x7F) return std::nullopt;
  return KeyCode{uint8_t(value), false};
}

std::optional<KeyCode> KeyOf(std::string_view token) {
  if (std::optional<KeyCode> raw = RawMakeCode(token)) return raw;
  return KeyByName(token);
}

std::optional<uint32_t> Millis(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > LongestWaitMillis) return std::nullopt;
  return value;
}

ScriptStep ParseToken(std::string_view token) {
  ScriptStep step;
  std::optional<KeyCode> key;
  if (StartsWith(token, "hold:")) {
    step.Action = ScriptStep::Hold;
    key = KeyOf(token.substr(5));
  } else if (StartsWith(token, "release:")) {
    step.Action = ScriptStep::Release;
    key = KeyOf(token.substr(8));
  } else if (StartsWith(token, "shot:")) {
    step.Action = ScriptStep::Shot;
    step.ShotFile = std::string(token.substr(5));
    if (step.ShotFile.empty()) throw KeyScriptError(std::string(token));
    return step;
  } else if (StartsWith(token, "wait:")) {
    step.Action = ScriptStep::Wait;
    std::optional<uint32_t> millis = Millis(token.substr(5));
    if (!millis) throw KeyScriptError(std::string(token));
    step.WaitMillis = *millis;
    return step;
  } else {
    key = KeyOf(token);
  }
  if (!key) throw KeyScriptError(std::string(token));
  step.Key = *key;
  return step;
}

}  // namespace

KeyScriptError::KeyScriptError(const std::string& token)
    : std::runtime_error("unknown key script token '" + Printable(token) + "'"), token_(token) {}

KeyScriptReader::KeyScriptReader(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}

std::optional<ScriptStep> KeyScriptReader::Next() {
  std::string token = NextToken(*in_);
  if (token.empty()) return std::nullopt;
  return ParseToken(token);
}

bool KeyScriptReader::CheckAll() {
  for (std::string token = NextToken(*in_); !token.empty(); token = NextToken(*in_)) {
    ParseToken(token);
  }
  in_->clear();
  in_->seekg(0);
  return !in_->fail();
}

std::unique_ptr<std::istream> OpenKeyScriptFile(const std::filesystem::path& path,
                                                std::string& error) {
  // Opened without waiting for a FIFO's writer; what it is decides whether it is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    error = "cannot read the key script " + path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error =
        "the key script " + path.string() + " is " + KindOf(info.st_mode) + ", not a regular file";
  } else if (uint64_t(info.st_size) > KeyScriptSizeLimit) {
    error = "the key script " + path.string() + " is larger than " +
            std::to_string(KeyScriptSizeLimit >> 20) + " MB, more than a script may hold";
  } else {
    return std::make_unique<LimitedFileStream>(fd, uint64_t(info.st_size));
  }
  ::close(fd);
  return nullptr;
}

std::vector<ScriptStep> ParseKeyScript(std::string_view text) {
  KeyScriptReader reader(std::make_unique<std::istringstream>(std::string(text)));
  std::vector<ScriptStep> steps;
  while (std::optional<ScriptStep> step = reader.Next()) steps.push_back(std::move(*step));
  return steps;
}

}  // namespace host
