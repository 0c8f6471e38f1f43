#include "toolkit/ImageCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "log/Log.h"
#include "toolkit/SkinPackage.h"

namespace toolkit {
namespace {

std::shared_ptr<const Image> Wrap(GdkPixbuf* pixbuf, Color mask) {
    if (pixbuf == nullptr) return nullptr;
    if (mask != 0) {
        auto r = static_cast<guchar>((mask >> 16) & 0xFF), g = static_cast<guchar>((mask >> 8) & 0xFF),
             b = static_cast<guchar>(mask & 0xFF);
        GdkPixbuf* masked = gdk_pixbuf_add_alpha(pixbuf, TRUE, r, g, b);
        g_object_unref(pixbuf);
        if (masked == nullptr) return nullptr;
        pixbuf = masked;
    }
    return std::make_shared<const Image>(pixbuf);
}

}  // namespace

Image::Image(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
Image::~Image() {
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}
int Image::Width() const { return gdk_pixbuf_get_width(pixbuf_); }
int Image::Height() const { return gdk_pixbuf_get_height(pixbuf_); }
bool Image::HasAlpha() const { return gdk_pixbuf_get_has_alpha(pixbuf_) != FALSE; }

ImageCache::ImageCache(const SkinPackage* package) : package_(package) {}

std::shared_ptr<const Image> ImageCache::Decode(std::string_view bytes, Color mask) {
    if (bytes.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    gboolean written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    if (error != nullptr) g_clear_error(&error);
    // Always closed, also after a failed write, as the loader demands.
    gboolean closed = gdk_pixbuf_loader_close(loader, &error);
    if (error != nullptr) g_clear_error(&error);
    GdkPixbuf* pixbuf = nullptr;
    if (written && closed) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return Wrap(pixbuf, mask);
}

std::shared_ptr<const Image> ImageCache::LoadFile(const std::string& path, Color mask) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error != nullptr) g_clear_error(&error);
    return Wrap(pixbuf, mask);
}

bool ImageCache::IsReadableImage(const std::string& path) { return !path.empty() && LoadFile(path) != nullptr; }

std::shared_ptr<const Image> ImageCache::Get(std::string_view name, Color mask) {
    bool isFile = !name.empty() && name.front() == '/';
    std::string key = isFile ? std::string(name) : NormalizeSkinPath(name);
    if (key.empty()) return nullptr;
    std::string cacheKey = mask != 0 ? key + "#" + std::to_string(mask) : key;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(cacheKey);
        if (it != cache_.end()) return it->second;
    }
    std::shared_ptr<const Image> image;
    if (isFile) {
        image = LoadFile(key, mask);
    } else if (package_ != nullptr) {
        if (std::optional<std::string> bytes = package_->Read(key)) image = Decode(*bytes, mask);
    }
    if (!image) {
        LOG(INFO) << " Image cannot be loaded: " << name;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_.emplace(cacheKey, image).first->second;
}

void ImageCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.clear();
}

size_t ImageCache::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_.size();
}

}  // namespace toolkit
