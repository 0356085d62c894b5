#include "sprig/sprig.h"

namespace sprig {

void addConversionFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
