// The log goes to a capture instead of the terminal; a failed test prints
// the lines it logged.
#include <gtest/gtest.h>

#include <iostream>

#include "TestUtil.h"
#include "log/Log.h"

namespace {

class PrintLogOnFailure : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { dltest::LogCapture::Get().Clear(); }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (!info.result()->Failed()) return;
        const auto lines = dltest::LogCapture::Get().Lines();
        const size_t from = lines.size() > 200 ? lines.size() - 200 : 0;
        std::cout << "--- last " << (lines.size() - from) << " log lines ---\n";
        for (size_t i = from; i < lines.size(); ++i) std::cout << lines[i] << "\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureAllLoggers(conf);
    dltest::LogCapture::Get();  // captures from here on
    testing::UnitTest::GetInstance()->listeners().Append(new PrintLogOnFailure);
    return RUN_ALL_TESTS();
}
