#pragma once
// The keyboard controller of the emulated PC: bytes from the real keyboard wait in a queue and
// reach the program one at a time through the one-byte output buffer of port 60h.
#include <cstdint>
#include <deque>

namespace platform {

class KeyboardController {
 public:
  void Queue(uint8_t byte) { queue_.push_back(byte); }
  bool Pending() const { return !queue_.empty(); }

  // Moves the next queued byte into the output buffer, if the program has read the byte
  // before it. True when it did: the controller then raises IRQ 1.
  bool Feed() {
    if (outputFull_ || queue_.empty()) return false;
    output_ = queue_.front();
    queue_.pop_front();
    outputFull_ = true;
    return true;
  }

  // Port 60h. Reading empties the buffer; the byte stays readable until the next one.
  uint8_t ReadData() {
    outputFull_ = false;
    return output_;
  }

  // Port 61h, system control port B (its acknowledge pulse needs no emulation).
  uint8_t PortB() const { return portB_; }
  void SetPortB(uint8_t value) { portB_ = value; }

 private:
  std::deque<uint8_t> queue_;
  uint8_t output_ = 0;
  bool outputFull_ = false;
  uint8_t portB_ = 0x02;
};

}  // namespace platform
