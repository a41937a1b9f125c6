// Every panel of the panel files shipped beside the executable loads (the
// build only checks their syntax, this checks what each control is given),
// and each keeps the keyboard rules of the desktop.
#include "platform/Files.h"
#include "platform/PanelFile.h"
#include "platform/UiModel.h"
#include "tests/platform/UiFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <functional>
#include <map>

namespace {

// Calls visit(file name, definition) for every panel of the shipped files.
void ForEachShippedPanel(const std::function<void(const std::string &, const PanelFilePanel &)> &visit)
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
        for (const PanelFilePanel &definition : file.panels)
            visit(entry.path().filename().string(), definition);
    }
    if (files == 0)
        GTEST_SKIP() << "no panel files beside " << folder;
}

// Alt+letter of a caption as shown ("&Save" gives S); empty without one.
std::string AccessKey(const QString &caption)
{
    const QKeySequence key = QKeySequence::mnemonic(caption);
    return key.isEmpty() ? std::string() : QKeySequence(key[0].key()).toString().toStdString();
}

// Collects the access keys of one window or one menu, naming each twice-used key.
struct KeySpace {
    std::string name;
    std::map<std::string, std::string> owners;  // key -> caption
    std::vector<std::string> clashes;
    void Add(const QString &caption)
    {
        const std::string key = AccessKey(caption);
        if (key.empty())
            return;
        auto [at, added] = owners.emplace(key, caption.toStdString());
        if (!added)
            clashes.push_back(name + ": " + key + " for \"" + at->second + "\" and \"" + caption.toStdString() + "\"");
    }
};

TEST_F(UiTest, EveryShippedPanelLoads)
{
    ForEachShippedPanel([](const std::string &file, const PanelFilePanel &definition) {
        int panel = LoadPanel(0, file.c_str(), definition.number);
        EXPECT_GT(panel, 0) << file << " panel " << definition.name << " (run with TVX_DEBUG=1 for the line)";
        DiscardPanel(panel);
    });
}

// An access key only highlights an item when two share it, so within one
// window (its controls and its menu titles) and within one menu each is
// used once.
TEST_F(UiTest, AccessKeysAreUniqueInEachWindowAndMenu)
{
    std::vector<std::string> clashes;
    ForEachShippedPanel([&](const std::string &file, const PanelFilePanel &definition) {
        const int panel = LoadPanel(0, file.c_str(), definition.number);
        ASSERT_GT(panel, 0) << file << " " << definition.name;
        QWidget *window = UIMODEL_FindPanel(panel)->window;
        KeySpace own{file + " " + definition.name, {}, {}};
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            own.Add(button->text());
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy())
                own.Add(label->text());
        for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            for (QAction *title : bar->actions()) {
                own.Add(title->text());
                if (!title->menu())
                    continue;
                KeySpace menu{own.name + " menu " + title->text().toStdString(), {}, {}};
                for (QAction *item : title->menu()->actions())
                    menu.Add(item->text());
                clashes.insert(clashes.end(), menu.clashes.begin(), menu.clashes.end());
            }
        }
        clashes.insert(clashes.end(), own.clashes.begin(), own.clashes.end());
        DiscardPanel(panel);
    });
    std::string list;
    for (const std::string &clash : clashes)
        list += "  " + clash + "\n";
    EXPECT_TRUE(clashes.empty()) << list;
}

// A dialog with a Cancel (or Close, Abort, Stop) button takes Escape for it,
// and one with an OK button takes Enter for it.
TEST_F(UiTest, DialogsNameTheirEnterAndEscapeButtons)
{
    ForEachShippedPanel([](const std::string &file, const PanelFilePanel &definition) {
        bool cancels = false, confirms = false;
        for (const PanelFileControl &control : definition.controls) {
            const PanelFileProperty *label = control.Find("label");
            if (control.type != "command_button" || !label)
                continue;
            std::string caption;
            for (size_t i = 0; i < label->values[0].size(); ++i)
                if (label->values[0].compare(i, 2, "__") != 0)
                    caption += label->values[0][i];
                else
                    ++i;
            cancels |= caption == "Cancel" || caption == "Close" || caption == "Abort" || caption == "Stop";
            confirms |= caption == "OK";
        }
        EXPECT_TRUE(!cancels || definition.Find("escape_button")) << file << " " << definition.name;
        EXPECT_TRUE(!confirms || definition.Find("enter_button")) << file << " " << definition.name;
    });
}

}  // namespace
