// The main of every test program: gtest's, with a listener that fails any test which leaves the
// program's state outside the machine (the screen, the font table, the graphics unit's and the
// keyboard driver's globals, the I/O checking) changed, and puts it back, so that no test sees
// what an earlier one did and the order they run in never matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/magazine.h"
#include "app/program_state.h"

namespace {

class ProgramStateListener : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    // A screen left behind may have outlived the machine it was made on, and disposing of it
    // would reach for that machine: it is let go instead (and reported as a leak at exit).
    bool screenLeft = app::Screen != nullptr;
    if (screenLeft) (void)app::Screen.release();
    std::vector<std::string> changed = app::ResetProgramState();
    if (screenLeft) changed.insert(changed.begin(), "the screen");
    if (changed.empty()) return;
    std::string parts;
    for (const std::string& part : changed) parts += (parts.empty() ? "" : ", ") + part;
    ADD_FAILURE() << "the test left program state behind: " << parts;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateListener);
  return RUN_ALL_TESTS();
}
