#include "sprig/sprig.h"

namespace sprig {

void addOsFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
