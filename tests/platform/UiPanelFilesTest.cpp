// Every panel of the panel files shipped beside the executable loads: the
// build only checks their syntax, this checks what each control is given.
#include "platform/Files.h"
#include "platform/PanelFile.h"
#include "tests/platform/UiFixture.h"

#include <filesystem>

namespace {

TEST_F(UiTest, EveryShippedPanelLoads)
{
    char folder[MAX_PATHNAME_LEN + 1] = "";
    ASSERT_EQ(0, GetProjectDir(folder));
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".uir")
            continue;
        ++files;
        PanelFile file;
        std::string error;
        ASSERT_TRUE(PANELFILE_Load(entry.path().string(), &file, &error)) << error;
        for (const PanelFilePanel &definition : file.panels) {
            int panel = LoadPanel(0, entry.path().filename().c_str(), definition.number);
            EXPECT_GT(panel, 0) << entry.path().filename() << " panel " << definition.name
                                << " (run with TVX_DEBUG=1 for the line)";
            DiscardPanel(panel);
        }
    }
    if (files == 0)
        GTEST_SKIP() << "no panel files beside " << folder;
}

}  // namespace
