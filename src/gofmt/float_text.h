// Go's shortest float texts (strconv.FormatFloat with precision -1), which
// the JSON and YAML writers and the YAML key conversion print.
#pragma once

#include <string>

namespace gofmt {

// strconv.FormatFloat(f, fmt, -1, bitSize) for fmt 'e', 'f' or 'g'; with
// bitSize 32 the value is first rounded to single precision.
std::string goFormatFloat(double f, char fmt, int bitSize = 64);

// The number text encoding/json writes for a float64 (plain decimal, or
// exponent form below 1e-6 and from 1e21 on). Callers reject NaN and Inf.
std::string goJsonFloat(double f);

}  // namespace gofmt
