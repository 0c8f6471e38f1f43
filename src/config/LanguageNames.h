/*
 * Declares a counted table that pairs language identifiers with names.
 */
#pragma once

namespace FuntionImpl {

struct LanguageName {
    int lcid;
    const char* name;
};
extern const LanguageName kLanguageNames[];
extern const int kLanguageNameCount;

}  // namespace FuntionImpl
