#include "sprig/sprig.h"

namespace sprig {

void addSemverFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
