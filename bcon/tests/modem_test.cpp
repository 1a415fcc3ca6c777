// Modem menus and modem definition files.
#include <gtest/gtest.h>
