// Draws the installer's views offscreen, as the window paints them, and
// writes one PNG per view and language (README shows some); with
// --high-contrast, as for a desktop that asks for it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ViewShooter.h"

int main(int argc, char** argv) {
    const bool highContrast = argc == 4 && std::string(argv[3]) == "--high-contrast";
    if (argc != 3 && !highContrast) {
        std::fprintf(stderr, "usage: %s <skin folder> <output folder> [--high-contrast]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    screenshots::ViewShooter shooter(argv[1]);
    shooter.SetHighContrast(highContrast);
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
