#include "sprig/sprig.h"

namespace sprig {

void addNetworkFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
