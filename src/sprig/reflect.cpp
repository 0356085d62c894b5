#include "sprig/sprig.h"

namespace sprig {

void addReflectFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
