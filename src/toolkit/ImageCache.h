#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace toolkit {

class SkinPackage;

// A decoded image (PNG, JPEG, GIF's first frame, BMP ...).
class Image {
public:
    explicit Image(GdkPixbuf* pixbuf);  // takes the reference
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int Width() const;
    int Height() const;
    bool HasAlpha() const;
    // Owned by the image; for drawing back ends.
    GdkPixbuf* Pixbuf() const { return pixbuf_; }

private:
    GdkPixbuf* pixbuf_;
};

// Images by name, loaded once with gdk-pixbuf. A name is an item of the skin
// package ("skin\logo.png"), or, when it begins with "/", a file on disk
// (downloaded banners). Failures are not remembered, so a file that appears
// later loads then. Thread-safe.
class ImageCache {
public:
    // package may be null: then only files load.
    explicit ImageCache(const SkinPackage* package);

    // Null when the image is missing or cannot be decoded. A mask colour is
    // made transparent (bitmaps of the skin).
    std::shared_ptr<const Image> Get(std::string_view name, Color mask = 0);
    void Clear();
    size_t Size() const;

    // Decodes bytes in memory; null when they are no image.
    static std::shared_ptr<const Image> Decode(std::string_view bytes, Color mask = 0);
    static std::shared_ptr<const Image> LoadFile(const std::string& path, Color mask = 0);
    // True when the file exists and decodes as an image.
    static bool IsReadableImage(const std::string& path);

private:
    const SkinPackage* package_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Image>> cache_;
};

}  // namespace toolkit
