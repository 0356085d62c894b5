#include "sprig/sprig.h"

namespace sprig {

void addMathFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
