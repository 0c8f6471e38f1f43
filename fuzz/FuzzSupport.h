#pragma once
// Shared by the fuzz targets: a quiet log, a scratch folder per process, an
// in-memory skin package and a check that aborts (so libFuzzer keeps the input).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/SkinPackage.h"

namespace fuzz {

// Log statements stay in the code paths but write nothing.
void QuietLog();

// A private folder for this process, made on first use.
const std::string& ScratchFolder();

// Replaces the file at path with bytes.
void WriteFile(const std::string& path, std::string_view bytes);

class MemoryPackage final : public toolkit::SkinPackage {
public:
    std::map<std::string, std::string> items;  // normalised name -> bytes
    std::optional<std::string> Read(std::string_view path) const override;
    std::string Describe() const override { return "memory"; }
};

// Splits fuzz input into pieces at a separator line, so one input can feed
// several fields.
std::vector<std::string> SplitInput(std::string_view data, std::string_view separator, size_t pieces);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
