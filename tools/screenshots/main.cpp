// Draws the installer's views offscreen, as the window paints them, and
// writes one PNG per view and language (README shows some).
#include <cstdio>
#include <filesystem>

#include "ViewShooter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    screenshots::ViewShooter shooter(argv[1]);
    bool ok = true;
    for (int language : screenshots::Languages()) {
        ok &= shooter.Shoot(language, [&](screenshots::Shot shot) {
            const std::string path = (out / (shot.name + ".png")).string();
            const bool written = render::OffscreenRenderer::WritePng(shot.picture.get(), path);
            std::printf("%s %s\n", written ? "wrote" : "FAILED", path.c_str());
            ok &= written;
        });
    }
    return ok ? 0 : 1;
}
