#pragma once
// A hostile answer for tests and benchmarks: a gzip stream that expands to `size` blanks
// (about 1 KB of gzip per MB), built in pieces so that the expanded text never exists.
#include <cstdint>
#include <string>

namespace tarvo::sim {

std::string gzipOfBlanks(std::int64_t size);

}  // namespace tarvo::sim
