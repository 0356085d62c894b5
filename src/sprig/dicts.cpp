#include "sprig/sprig.h"

namespace sprig {

void addDictFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
