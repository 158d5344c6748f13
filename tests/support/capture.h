#pragma once
// Runs a piece of code with standard output captured, for helpers that print. The tests that use
// it need redirected output (no colours), which they check first.
#include <gtest/gtest.h>

#include <string>

#include "general/console.h"

template <typename F>
std::string captured(F body) {
  testing::internal::CaptureStdout();
  body();
  flushOut();
  return testing::internal::GetCapturedStdout();
}
