#include "sprig/sprig.h"

namespace sprig {

void addRandomFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
