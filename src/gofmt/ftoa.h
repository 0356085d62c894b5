// Go's strconv.FormatFloat: the float texts of %v, %e, %f, %g, %x and %b, and
// of everything else in the system that prints a number the way Go does.
#pragma once

#include <string>

namespace gofmt {

// fmt is one of 'b', 'e', 'E', 'f', 'g', 'G', 'x', 'X'; prec < 0 asks for
// the fewest digits that read back to the same value; bitSize is 32 or 64
// (32 rounds v to float first and uses float's shortest form).
std::string formatFloat(double v, char fmt, int prec, int bitSize);

}  // namespace gofmt
