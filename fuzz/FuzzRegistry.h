#pragma once

// The entry points the replay program knows, by the short name of their
// file (fuzz_<name>.cpp); the table ends with a null row.
#include <cstddef>
#include <cstdint>

struct ZxFuzzEntry {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const ZxFuzzEntry zxFuzzEntries[];
