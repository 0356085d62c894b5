// Standard output as a std::ostream for the engines that print through one.
#pragma once

#include <ostream>

namespace plinthor {

// Standard output as std::cout would write it (unbuffered on the C++ side,
// through C's stdout, so it interleaves with printf and fwrite), set up on
// first use: a program that never prints through it does not pay for the
// stream set-up that <iostream> makes every program do at start-up.
std::ostream& stdoutStream();

}  // namespace plinthor
