// Every view of the main window, drawn by the real controller, against the
// pictures in docs/screenshots. One test per language, so ctest spreads them.
#include <gtest/gtest.h>

#include <filesystem>

#include "ViewShooter.h"
#include "config/Languages.h"
#include "render/ImageCompare.h"

namespace fs = std::filesystem;

namespace {

// The int parameter is a language number out of screenshots::Languages(). The value reaches the
// test through GetParam(), so one failing language leaves the others to run as tests of their own.
class Screenshots : public ::testing::TestWithParam<int> {};

// A mismatch leaves what was drawn and where it differs in the build folder.
void Check(const screenshots::Shot& shot) {
    const fs::path reference = fs::path(OI_SCREENSHOT_DIR) / (shot.name + ".png");
    if (!fs::exists(reference)) {
        // A missing reference does not fail the test: the drawn picture becomes the reference.
        // ASSERT_TRUE returns from Check alone, so the callback goes on to the next view.
        ASSERT_TRUE(render::OffscreenRenderer::WritePng(shot.picture.get(), reference.string()));
        std::printf("[  NEW     ] %s had no reference: written, look at it and commit it\n", reference.c_str());
        return;
    }
    render::Surface expected = render::ReadPng(reference.string());
    ASSERT_NE(expected, nullptr) << reference << " is no PNG";
    const render::ImageComparison c = render::CompareImages(shot.picture.get(), expected.get());
    if (c.matches) return;
    // The folder is created on the first mismatch; a run in which all pictures match does not
    // touch it.
    const fs::path errors = OI_SCREENSHOT_ERR_DIR;
    fs::create_directories(errors);
    const fs::path drawn = errors / (shot.name + "_err.png"), diff = errors / (shot.name + "_diff.png");
    render::OffscreenRenderer::WritePng(shot.picture.get(), drawn.string());
    render::OffscreenRenderer::WritePng(render::DifferenceImage(shot.picture.get(), expected.get()).get(),
                                        diff.string());
    // ADD_FAILURE is not fatal, so the views that follow are still drawn and compared.
    ADD_FAILURE() << shot.name << " differs from " << reference << ": "
                  << (c.sameSize ? std::to_string(c.differing) + " of " + std::to_string(c.total) + " pixels"
                                 : std::string("another size"))
                  << "; drawn " << drawn << ", differences " << diff
                  << " (if the change is wanted, run the screenshots tool)";
}

TEST_P(Screenshots, ViewsMatchTheReferences) {
    const int language = GetParam();
    screenshots::ViewShooter shooter(OI_SKIN_DIR);
    std::vector<std::string> drawn;
    ASSERT_TRUE(shooter.Shoot(language, [&](screenshots::Shot shot) {
        SCOPED_TRACE(shot.name);
        drawn.push_back(shot.name);
        Check(shot);
    }));
    // Comparing the names in order catches a view that was skipped, drawn twice or drawn out of
    // turn, which the picture checks alone would not notice.
    EXPECT_EQ(drawn, screenshots::ViewNames(language));
}

std::string Name(const ::testing::TestParamInfo<int>& info) {
    // gtest accepts letters, digits and underscores in a parameter name, so a code such as pt-br
    // has to become pt_br.
    std::string code = FuntionImpl::LanguageCodeOf(info.param);
    for (char& c : code)
        if (c == '-') c = '_';
    return code;
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::ValuesIn(screenshots::Languages()), Name);

}  // namespace
