#include "host/headless_host.h"

#include <cstdio>
#include <utility>

#include "host/frame_image.h"
#include "host/text_screen.h"

namespace host {

HeadlessHost::HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script)
    : machine_(machine) {
  auto steps = std::make_shared<std::vector<ScriptStep>>(std::move(script));
  nextStep_ = [steps, next = size_t(0)]() mutable -> std::optional<ScriptStep> {
    if (next == steps->size()) return std::nullopt;
    return (*steps)[next++];
  };
}

HeadlessHost::HeadlessHost(platform::Machine& machine, KeyScriptReader script) : machine_(machine) {
  auto reader = std::make_shared<KeyScriptReader>(std::move(script));
  nextStep_ = [this, reader]() -> std::optional<ScriptStep> {
    try {
      return reader->Next();
    } catch (const KeyScriptError& error) {  // the file changed after it was checked
      std::fflush(stdout);
      std::fprintf(stderr, "marziplex: %s\n", error.what());
      failed_ = true;
      return std::nullopt;
    }
  };
}

void HeadlessHost::Idle(uint64_t deadlineMicros) {
  // Virtual time costs nothing to keep: a wait for input still moves on one refresh at a time,
  // so that the script's waits and the program's timing stay those of a real display.
  if (deadlineMicros == platform::NoDeadline) deadlineMicros = machine_.NextRefreshMicros();
  if (deadlineMicros > now_) now_ = deadlineMicros;
  // After the close request only the clock moves: the shutdown may still wait for a retrace.
  if (quitRequested_) return;
  // The machine hands the program one byte per idle point; the script waits until all are in.
  if (machine_.KeyboardInputPending()) {
    CheckWatchdog();
    return;
  }
  lastTakenAt_ = now_;
  if (releaseOwed_) {
    // The make code was delivered at an idle point before this one, so the program had its
    // chance to take it before the break code replaces it in the latch.
    Type(BreakBytes(*releaseOwed_));
    releaseOwed_.reset();
    return;
  }
  if (now_ < waitUntil_) return;
  RunSteps();
}

void HeadlessHost::Type(const std::vector<uint8_t>& bytes) {
  for (uint8_t byte : bytes) machine_.KeyboardInput(byte);
}

// Runs steps up to and including the next one that gives the program something to do: a key
// to read or time to pass. Pictures are taken on the way.
void HeadlessHost::RunSteps() {
  while (std::optional<ScriptStep> next = nextStep_()) {
    const ScriptStep& step = *next;
    ++stepsRun_;
    switch (step.Action) {
      case ScriptStep::Press:
        Type(MakeBytes(step.Key));
        releaseOwed_ = step.Key;
        return;
      case ScriptStep::Hold:
        Type(MakeBytes(step.Key));
        return;
      case ScriptStep::Release:
        Type(BreakBytes(step.Key));
        return;
      case ScriptStep::Wait:
        waitUntil_ = now_ + uint64_t(step.WaitMillis) * 1000;
        return;
      case ScriptStep::Shot:
        TakeShot(step.ShotFile);
        break;
    }
  }
  quitRequested_ = true;
  throw platform::QuitRequest{};
}

void HeadlessHost::CheckWatchdog() {
  if (watchdogMicros_ == 0 || now_ - lastTakenAt_ <= watchdogMicros_) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "marziplex: watchdog: the program left the key of script step %llu untaken for "
               "%llu s of virtual time\n",
               static_cast<unsigned long long>(stepsRun_),
               static_cast<unsigned long long>((now_ - lastTakenAt_) / 1000000));
  failed_ = true;
  quitRequested_ = true;
  throw platform::QuitRequest{};
}

void HeadlessHost::TakeShot(const std::string& file) {
  std::string error;
  TextScreenPicture text;
  if (!WriteFramePng(ShownFrame(machine_.Frame(), text), file, error)) {
    std::fflush(stdout);
    std::fprintf(stderr, "marziplex: shot:%s not written: %s\n", file.c_str(), error.c_str());
    failed_ = true;
  }
}

}  // namespace host
