#include "sprig/sprig.h"

namespace sprig {

void addPathFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
