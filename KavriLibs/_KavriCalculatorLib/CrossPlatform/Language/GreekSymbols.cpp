#include "GreekSymbols.h"

// clang-format off
const GreekSymbol GreekSymbols[GreekSymbolCount] = {
    {0, "alpha", "\xCE\xB1", "\xCE\x91"},
    {1, "beta", "\xCE\xB2", "\xCE\x92"},
    {2, "gamma", "\xCE\xB3", "\xCE\x93"},
    {3, "delta", "\xCE\xB4", "\xCE\x94"},
    {4, "epsilon", "\xCE\xB5", "\xCE\x95"},
    {5, "zeta", "\xCE\xB6", "\xCE\x96"},
    {6, "eta", "\xCE\xB7", "\xCE\x97"},
    {7, "theta", "\xCE\xB8", "\xCE\x98"},
    {8, "iota", "\xCE\xB9", "\xCE\x99"},
    {9, "kappa", "\xCE\xBA", "\xCE\x9A"},
    {10, "lambda", "\xCE\xBB", "\xCE\x9B"},
    {11, "mu", "\xCE\xBC", "\xCE\x9C"},
    {12, "nu", "\xCE\xBD", "\xCE\x9D"},
    {13, "xi", "\xCE\xBE", "\xCE\x9E"},
    {14, "omicron", "\xCE\xBF", "\xCE\x9F"},
    {15, "pi", "\xCF\x80", "\xCE\xA0"},
    {16, "rho", "\xCF\x81", "\xCE\xA1"},
    {17, "sigma", "\xCF\x83", "\xCE\xA3"},
    {18, "tau", "\xCF\x84", "\xCE\xA4"},
    {19, "upsilon", "\xCF\x85", "\xCE\xA5"},
    {20, "phi", "\xCF\x86", "\xCE\xA6"},
    {21, "chi", "\xCF\x87", "\xCE\xA7"},
    {22, "psi", "\xCF\x88", "\xCE\xA8"},
    {23, "omega", "\xCF\x89", "\xCE\xA9"},
};
// clang-format on
