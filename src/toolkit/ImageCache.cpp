/*
 * Loads pictures as shared images and caches them by name and mask colour. Get treats a name
 * starting with '/' as a disk path for LoadFile, which limits file type, bytes and pixels; other
 * names are normalized, read from the skin package and given to Decode. Both routes feed a
 * GdkPixbufLoader in RunLoader and end in Wrap, which applies the mask and takes over the pixbuf.
 * The mutex covers only the cache map, and loading runs outside it.
 */
#include "toolkit/ImageCache.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/Log.h"
#include "toolkit/SkinPackage.h"

namespace toolkit {
namespace {

// Takes over the caller's reference: the pixbuf ends up owned by the Image or is released here.
// Null passes through, so a failed load can be handed in unchecked.
std::shared_ptr<const Image> Wrap(GdkPixbuf* pixbuf, Color mask) {
    if (pixbuf == nullptr) return nullptr;
    if (mask != 0) {
        // For 0xFF8BD06B this gives r 0x8B, g 0xD0 and b 0x6B. The alpha byte is not used as a
        // colour, but it keeps opaque black (0xFF000000) apart from 0, "not set".
        auto r = static_cast<guchar>((mask >> 16) & 0xFF), g = static_cast<guchar>((mask >> 8) & 0xFF),
             b = static_cast<guchar>(mask & 0xFF);
        // Gives a new pixbuf in which pixels of exactly this colour are transparent, so the old
        // one is released next.
        GdkPixbuf* masked = gdk_pixbuf_add_alpha(pixbuf, TRUE, r, g, b);
        g_object_unref(pixbuf);
        if (masked == nullptr) return nullptr;
        pixbuf = masked;
    }
    return std::make_shared<const Image>(pixbuf);
}

// The dimensions a loader announces before it allocates the picture.
struct SizeCheck {
    int64_t maxPixels = 0;  // 0: no limit
    // Kept after the load, so that LoadFile can log the size that was refused.
    int64_t width = 0, height = 0;
    bool refused = false;
};

bool TooLarge(int64_t width, int64_t height, int64_t maxPixels) {
    // The 64-bit parameters keep the product from overflowing: 100000 x 100000 is 10000000000, too
    // big for a 32-bit int. Without a limit, no size counts as too large.
    return maxPixels > 0 && (width <= 0 || height <= 0 || width * height > maxPixels);
}

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width;
    check->height = height;
    if (!TooLarge(width, height, check->maxPixels)) return;
    check->refused = true;
    // A size of 0 makes the PNG and JPEG loaders stop with an error before
    // they allocate the picture.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Feeds bytes to loader (which it releases) and returns its picture.
GdkPixbuf* RunLoader(GdkPixbufLoader* loader, std::string_view bytes, SizeCheck* check) {
    if (loader == nullptr) return nullptr;
    // The handler keeps a bare pointer to check, so check has to live until the loader is released
    // below.
    if (check != nullptr) g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), check);
    GError* error = nullptr;
    gboolean written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    // Also resets error to null, which GLib requires before the same variable is passed to the
    // close call.
    if (error != nullptr) g_clear_error(&error);
    // Always closed, also after a failed write, as the loader demands.
    gboolean closed = gdk_pixbuf_loader_close(loader, &error);
    if (error != nullptr) g_clear_error(&error);
    GdkPixbuf* pixbuf = nullptr;
    // A loader may hold a partly decoded picture after a failure, so one is taken only when both
    // calls succeeded and the size was not refused.
    if (written && closed && (check == nullptr || !check->refused)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader only lends its pixbuf; without this reference the picture would go away with
        // the loader.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// The gdk-pixbuf loader for the picture's signature: only PNG and JPEG.
const char* LoaderType(std::string_view bytes) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    static constexpr std::string_view kJpeg("\xFF\xD8\xFF", 3);
    // substr stops at the end of the data, so input shorter than the signature just fails to
    // match.
    if (bytes.substr(0, kPng.size()) == kPng) return "png";
    if (bytes.substr(0, kJpeg.size()) == kJpeg) return "jpeg";
    return nullptr;
}

// Reads a regular file of at most maxBytes, never through a link. False with
// why empty when it is missing, else with why saying what is wrong.
bool ReadSmallFile(const std::string& path, int64_t maxBytes, std::string& bytes, std::string& why) {
    // Non-blocking: a FIFO in the file's place must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file leaves why empty, which lets LoadFile return null without logging a
        // refusal.
        if (errno != ENOENT && errno != ENOTDIR) why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks the open descriptor rather than the path, so the checks apply to the very file that is
    // read below.
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size > maxBytes) {
        why = std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxBytes);
    }
    char buf[65536];
    // Does not run when a check above has set why. Since the size is tested after each block,
    // bytes exceeds the limit by at most one buffer before the loop stops.
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        // It grew since fstat.
        if (static_cast<int64_t>(bytes.size()) > maxBytes) why = "more than " + std::to_string(maxBytes) + " bytes";
    }
    ::close(fd);
    // Content read before a failure is not handed out.
    if (!why.empty()) bytes.clear();
    return why.empty();
}

}  // namespace

// Takes over the reference without adding one; the destructor gives it back.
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
    // No type is named, so the loader detects the format itself, and no SizeCheck is passed.
    return Wrap(RunLoader(gdk_pixbuf_loader_new(), bytes, nullptr), mask);
}

std::shared_ptr<const Image> ImageCache::LoadFile(const std::string& path, Color mask) {
    std::string bytes, why;
    if (!ReadSmallFile(path, kMaxFileBytes, bytes, why)) {
        if (!why.empty()) LOG(INFO) << " Image refused: " << path << ", " << why;
        return nullptr;
    }
    const char* type = LoaderType(bytes);
    if (type == nullptr) {
        LOG(INFO) << " Image refused: " << path << ", neither PNG nor JPEG";
        return nullptr;
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    // On failure loader is null; RunLoader passes that on as a null picture, logged below as not
    // readable.
    if (error != nullptr) g_clear_error(&error);
    SizeCheck check;
    check.maxPixels = kMaxFilePixels;
    GdkPixbuf* pixbuf = RunLoader(loader, bytes, &check);
    // Checked again on the result, whatever the loader announced.
    if (pixbuf != nullptr && TooLarge(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), kMaxFilePixels)) {
        check.refused = true;
        check.width = gdk_pixbuf_get_width(pixbuf);
        check.height = gdk_pixbuf_get_height(pixbuf);
        g_object_unref(pixbuf);
        pixbuf = nullptr;
    }
    if (check.refused) {
        LOG(INFO) << " Image refused: " << path << ", " << check.width << " x " << check.height << " pixels, more than "
                  << kMaxFilePixels;
    } else if (pixbuf == nullptr) {
        LOG(INFO) << " Image refused: " << path << ", not a readable " << type;
    }
    return Wrap(pixbuf, mask);
}

// Decodes the whole picture, not just its header, and does not cache it.
bool ImageCache::IsReadableImage(const std::string& path) { return !path.empty() && LoadFile(path) != nullptr; }

namespace {
// Builds the key shared by Get and Forget. The mask is appended in decimal, so the file "/a.png"
// with mask 255 becomes "/a.png#255" and each mask has its own entry. An empty name stays empty,
// whatever the mask.
std::string CacheKey(std::string_view name, Color mask, bool isFile) {
    std::string key = isFile ? std::string(name) : NormalizeSkinPath(name);
    if (key.empty()) return key;
    return mask != 0 ? key + "#" + std::to_string(mask) : key;
}
}  // namespace

std::shared_ptr<const Image> ImageCache::Get(std::string_view name, Color mask) {
    bool isFile = !name.empty() && name.front() == '/';
    std::string key = isFile ? std::string(name) : NormalizeSkinPath(name);
    if (key.empty()) return nullptr;
    std::string cacheKey = CacheKey(name, mask, isFile);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(cacheKey);
        // The lock ends with this block, so a slow load does not hold up other threads; two of
        // them may load the same picture at once.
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
        // Failures are not cached, so a later Get tries again.
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace keeps an entry that another thread added in the meantime, so both callers share that
    // image and the one loaded here is dropped.
    return cache_.emplace(cacheKey, image).first->second;
}

void ImageCache::Forget(std::string_view name, Color mask) {
    const std::string cacheKey = CacheKey(name, mask, !name.empty() && name.front() == '/');
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes the entry for this mask only. Images already handed out stay alive through their
    // shared_ptr.
    cache_.erase(cacheKey);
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
