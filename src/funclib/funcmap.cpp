#include "funclib/funclib.h"

namespace funclib {

gotmpl::FuncMap genericFuncMap() {
  gotmpl::FuncMap m;
  addStringFuncs(m);
  addConversionFuncs(m);
  addListFuncs(m);
  addDictFuncs(m);
  addMathFuncs(m);
  addDefaultFuncs(m);
  addEncodingFuncs(m);
  addPathFuncs(m);
  addRegexFuncs(m);
  addReflectFuncs(m);
  addOsFuncs(m);
  addDateFuncs(m);
  addSemverFuncs(m);
  addCryptoFuncs(m);
  addRandomFuncs(m);
  addNetworkFuncs(m);
  return m;
}

}  // namespace funclib
