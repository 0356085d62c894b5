#include "sprig/sprig.h"

namespace sprig {

void addEncodingFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
