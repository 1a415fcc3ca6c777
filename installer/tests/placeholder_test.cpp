/*
 * Defines one empty Google Test case, which always passes because it makes no assertions.
 */
#include <gtest/gtest.h>
TEST(I, P) {}
