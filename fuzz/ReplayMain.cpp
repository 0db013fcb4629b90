// Replays a fuzz target's seed corpus without libFuzzer: the first argument
// names the entry point, and every file of every folder or file named after
// it is fed to that entry point once.
#include "FuzzRegistry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

static int runFile(const ZxFuzzEntry& entry, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entry.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

int main(int argc, char** argv)
{
    const ZxFuzzEntry* entry = nullptr;
    for (const ZxFuzzEntry* e = zxFuzzEntries; argc > 1 && e->name; ++e)
        if (std::strcmp(e->name, argv[1]) == 0)
            entry = e;
    if (!entry) {
        std::fprintf(stderr, "usage: %s <entry point> <corpus>...; entry points:", argv[0]);
        for (const ZxFuzzEntry* e = zxFuzzEntries; e->name; ++e)
            std::fprintf(stderr, " %s", e->name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    count += runFile(*entry, e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            count += runFile(*entry, p);
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    // An empty input is always worth one run: decoders must survive it.
    entry->run(nullptr, 0);
    std::printf("replayed %d inputs\n", count + 1);
    return 0;
}
