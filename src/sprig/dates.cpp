#include "sprig/sprig.h"

namespace sprig {

void addDateFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
