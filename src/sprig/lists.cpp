#include "sprig/sprig.h"

namespace sprig {

void addListFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
