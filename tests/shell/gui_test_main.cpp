#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui.h"

// Widget tests need the toolkit's application object for their whole run.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  ui::Application application(argc, argv);
  ui::set_abort_on_control_errors(true);
  return RUN_ALL_TESTS();
}
