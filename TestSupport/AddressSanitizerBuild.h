#pragma once

// Tests whose figures an AddressSanitizer build changes (its shadow memory takes page faults of its own,
// and its checks slow the work several times) ask here, under GCC and clang alike.
#if defined(__SANITIZE_ADDRESS__)
#define KAVRI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRI_ADDRESS_SANITIZER 1
#endif
#endif
