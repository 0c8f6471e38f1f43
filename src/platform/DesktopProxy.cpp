#include "platform/DesktopProxy.h"

#include <dlfcn.h>

namespace platform {

namespace {

// GIO's functions, types as the C ABI sees them (every object a pointer).
struct Gio {
    void* (*resolverGetDefault)();
    char** (*lookup)(void* resolver, const char* uri, void* cancellable, void** error);
    void (*strfreev)(char** list);
    void (*errorFree)(void* error);
};

template <typename Fn>
bool Find(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

// Null when GIO is missing; the library stays open for the process.
const Gio* OpenGio() {
    static const Gio* const gio = []() -> const Gio* {
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static Gio found;
        const bool all = Find(library, "g_proxy_resolver_get_default", found.resolverGetDefault) &&
                         Find(library, "g_proxy_resolver_lookup", found.lookup) &&
                         Find(library, "g_strfreev", found.strfreev) && Find(library, "g_error_free", found.errorFree);
        return all ? &found : nullptr;
    }();
    return gio;
}

}  // namespace

std::vector<std::string> DesktopProxiesFor(const std::string& url) {
    const Gio* gio = OpenGio();
    if (gio == nullptr) return {};
    void* resolver = gio->resolverGetDefault();
    if (resolver == nullptr) return {};
    void* error = nullptr;
    char** proxies = gio->lookup(resolver, url.c_str(), nullptr, &error);
    if (error != nullptr) gio->errorFree(error);
    std::vector<std::string> answer;
    for (char** p = proxies; p != nullptr && *p != nullptr; ++p) answer.emplace_back(*p);
    if (proxies != nullptr) gio->strfreev(proxies);
    return answer;
}

}  // namespace platform
