#pragma once
#include <cstdint>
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
    // Files on disk come from the network, so only PNG and JPEG are decoded,
    // and only within these limits. A banner fills a box 650 pixels wide:
    // 4 MiB of file and 4 megapixels (16 MiB decoded) leave room for
    // high-density artwork, while the sixteen banners of an answer stay far
    // from exhausting memory.
    static constexpr int64_t kMaxFileBytes = int64_t{4} << 20;
    static constexpr int64_t kMaxFilePixels = int64_t{4} << 20;

    // package may be null: then only files load.
    explicit ImageCache(const SkinPackage* package);

    // Null when the image is missing or cannot be decoded. A mask colour is
    // made transparent (bitmaps of the skin).
    std::shared_ptr<const Image> Get(std::string_view name, Color mask = 0);
    void Clear();
    // Drops one image; the next Get decodes it again. For the frames of an
    // animation, which need not all stay decoded.
    void Forget(std::string_view name, Color mask = 0);
    size_t Size() const;

    // Decodes bytes in memory (the skin package's, any format gdk-pixbuf
    // reads); null when they are no image.
    static std::shared_ptr<const Image> Decode(std::string_view bytes, Color mask = 0);
    // A file on disk, never through a link: null (and a log line saying why)
    // when it is no PNG or JPEG or exceeds kMaxFileBytes or kMaxFilePixels.
    static std::shared_ptr<const Image> LoadFile(const std::string& path, Color mask = 0);
    // True when LoadFile would load the file.
    static bool IsReadableImage(const std::string& path);

private:
    const SkinPackage* package_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Image>> cache_;
};

}  // namespace toolkit
