#include "sprig/sprig.h"

namespace sprig {

void addStringFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
