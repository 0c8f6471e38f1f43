// The gdk-pixbuf functions the image cache calls, looked up in the library
// when first used instead of linked: a build whose window back end is loaded
// at run time (OI_GTK_MODULE) then starts its console where GTK's stack is
// missing. Without the library every image is one that cannot be decoded.
// Hidden, so the back end and GTK keep binding to the library itself.
#include <dlfcn.h>

#include <cstddef>

namespace {

void* Library() {
    static void* const handle = ::dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Fn>
Fn Find(const char* name) {
    void* handle = Library();
    return handle != nullptr ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

}  // namespace

// Each forwards to the function of that name, or answers as on failure.
#define OI_PIXBUF_LATE(ret, name, params, args, fallback)              \
    extern "C" __attribute__((visibility("hidden"))) ret name params { \
        using Fn = ret(*) params;                                      \
        static const Fn fn = Find<Fn>(#name);                          \
        if (fn == nullptr) return fallback;                            \
        return fn args;                                                \
    }

// Types as the C ABI sees them: every object is a pointer, gboolean an int.
OI_PIXBUF_LATE(void*, gdk_pixbuf_loader_new, (), (), nullptr)
OI_PIXBUF_LATE(void*, gdk_pixbuf_loader_new_with_type, (const char* type, void** error), (type, error), nullptr)
OI_PIXBUF_LATE(int, gdk_pixbuf_loader_write, (void* loader, const unsigned char* buf, size_t count, void** error),
               (loader, buf, count, error), 0)
OI_PIXBUF_LATE(int, gdk_pixbuf_loader_close, (void* loader, void** error), (loader, error), 0)
OI_PIXBUF_LATE(void*, gdk_pixbuf_loader_get_pixbuf, (void* loader), (loader), nullptr)
OI_PIXBUF_LATE(void, gdk_pixbuf_loader_set_size, (void* loader, int width, int height), (loader, width, height), )
OI_PIXBUF_LATE(void*, gdk_pixbuf_new_from_file, (const char* path, void** error), (path, error), nullptr)
OI_PIXBUF_LATE(int, gdk_pixbuf_get_width, (const void* pixbuf), (pixbuf), 0)
OI_PIXBUF_LATE(int, gdk_pixbuf_get_height, (const void* pixbuf), (pixbuf), 0)
OI_PIXBUF_LATE(int, gdk_pixbuf_get_has_alpha, (const void* pixbuf), (pixbuf), 0)
OI_PIXBUF_LATE(void*, gdk_pixbuf_add_alpha,
               (const void* pixbuf, int substitute, unsigned char r, unsigned char g, unsigned char b),
               (pixbuf, substitute, r, g, b), nullptr)
OI_PIXBUF_LATE(unsigned long, g_signal_connect_data,
               (void* instance, const char* signal, void (*handler)(), void* data, void (*destroy)(void*, void*),
                int flags),
               (instance, signal, handler, data, destroy, flags), 0)
OI_PIXBUF_LATE(void*, g_object_ref, (void* object), (object), object)
OI_PIXBUF_LATE(void, g_object_unref, (void* object), (object), )
OI_PIXBUF_LATE(void, g_clear_error, (void** error), (error), )
