#include <gtest/gtest.h>
TEST(Lzh, Placeholder) {}
