#include "sprig/sprig.h"

namespace sprig {

void addDefaultFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
