#include "sprig/sprig.h"

namespace sprig {

void addRegexFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
