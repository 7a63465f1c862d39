// SPDX-License-Identifier: BSD-2-Clause
// The main of every test executable: runs the GoogleTest cases and exits with
// 77, which CTest reports as skipped (SKIP_RETURN_CODE), when cases were
// skipped and none passed or failed, so a suite whose inputs are missing shows
// as skipped rather than passed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) return 77;
  return result;
}
