// Placeholder until the record database lands: says so and exits cleanly.
#include <cstdio>

int main() {
  std::puts("qv_dbdemo: the record database demo is not built yet.");
  return 0;
}
