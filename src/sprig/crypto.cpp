#include "sprig/sprig.h"

namespace sprig {

void addCryptoFuncs(gotmpl::FuncMap&) {}

}  // namespace sprig
