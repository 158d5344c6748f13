// Prints addresses that collide under the unseeded standard string hash (see colliding_values.h),
// one per line, or ordinary addresses of the same shape.
// Usage: craft_colliding_values COUNT [crafted|ordinary]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colliding_values.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [crafted|ordinary]\n", argv[0]);
    return 2;
  }
  const size_t count = std::strtoull(argv[1], nullptr, 10);
  const bool crafted = argc < 3 || std::strcmp(argv[2], "ordinary") != 0;
  for (const std::string& value : addressValues(count, crafted)) std::printf("%s\n", value.c_str());
  return 0;
}
