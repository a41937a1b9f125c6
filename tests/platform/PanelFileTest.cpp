// Panel-file reader and the constant generator built on it.
#include "platform/PanelFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

const char *const kSample = R"(# main window
panel 5 MAINPANEL
  title "Main \"FMD\" window"   # trailing comment
  rect 10 20 800 600
  callback cbMainPanel
  enter_button StartTestButton
  escape_button close
control 2 StartTestButton command_button
  label "__Start"
  callback cbMainPanelControls
control 11 Range ring
  ring_item "100 mm" 100
  ring_item "200 mm" 0xC8
control 35 IdleUpdateTimer timer
  interval 1.0
  callback cbIdle
panel 12 STATUSPANEL
control 2 Serial string
menubar MENUBAR panel MAINPANEL
menu 1 MENU_FILE "__File" callback cbFileMenu
item 3 MENU_FILE_NEW "__New" shortcut "Ctrl+N"
item 4 MENU_FILE_EXIT "E__xit" callback cbExit separator-before
)";

TEST(PanelFileTest, ParsesPanelsControlsAndMenus)
{
    PanelFile file;
    std::string error;
    ASSERT_TRUE(PANELFILE_Parse(kSample, &file, &error)) << error;
    ASSERT_EQ(2u, file.panels.size());
    // Panels are looked up by their declared number, not by their order in the file, so 5 finds
    // MAINPANEL and an unused number such as 7 gives nullptr.
    const PanelFilePanel *main = file.FindPanel(5);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ("MAINPANEL", main->name);
    EXPECT_EQ("Main \"FMD\" window", main->Find("title")->values[0]);
    EXPECT_EQ((std::vector<std::string>{"10", "20", "800", "600"}), main->Find("rect")->values);
    EXPECT_EQ("StartTestButton", main->Find("enter_button")->values[0]);
    EXPECT_EQ("close", main->Find("escape_button")->values[0]);
    ASSERT_EQ(3u, main->controls.size());
    // Controls keep file order, so index 1 is Range, between StartTestButton and IdleUpdateTimer.
    const PanelFileControl &ring = main->controls[1];
    EXPECT_EQ(11, ring.number);
    EXPECT_EQ("ring", ring.type);
    EXPECT_EQ(2, std::count_if(ring.properties.begin(), ring.properties.end(),
                               [](const PanelFileProperty &p) { return p.name == "ring_item"; }));
    EXPECT_EQ(13, ring.properties[1].line);
    EXPECT_EQ(nullptr, file.FindPanel(7));

    // The menu bar names the main panel although a later panel came between.
    ASSERT_EQ(1u, main->menuBars.size());
    // The menubar line follows STATUSPANEL, yet "panel MAINPANEL" attaches it by name, so panel 12
    // gets none.
    EXPECT_TRUE(file.FindPanel(12)->menuBars.empty());
    const PanelFileMenu &menu = main->menuBars[0].menus.at(0);
    EXPECT_EQ("cbFileMenu", menu.callback);
    ASSERT_EQ(2u, menu.items.size());
    EXPECT_EQ("Ctrl+N", menu.items[0].shortcut);
    // A menu item with no callback word leaves callback empty rather than inheriting the menu's
    // cbFileMenu.
    EXPECT_TRUE(menu.items[0].callback.empty());
    EXPECT_FALSE(menu.items[0].separatorBefore);
    EXPECT_EQ("cbExit", menu.items[1].callback);
    EXPECT_TRUE(menu.items[1].separatorBefore);
}

// Each case pairs a bad text with the "N:" prefix its error must start with and a phrase it must
// contain.
TEST(PanelFileTest, ErrorsNameTheLine)
{
    struct Case {
        const char *text;
        const char *line;  // expected start of the message
        const char *words;
    };
    // Blank lines still count, so the duplicate control after an empty line is reported at 4. The
    // last cases expect enter_button and escape_button to name a command_button of their own panel
    // by bare name, with "close" allowed for escape_button, and at most one of each.
    const Case cases[] = {
        {"control 1 A command_button\n", "1:", "outside a panel"},
        {"panel 1 P\ncontrol 2 A knob\n", "2:", "unknown control type"},
        {"panel 1 P\ncontrol 2 A led\n\ncontrol 2 B led\n", "4:", "duplicate control number"},
        {"panel 1 P\ncontrol 2 A led\ncontrol 3 A led\n", "3:", "duplicate control name"},
        {"panel 1 P\npanel 1 Q\n", "2:", "duplicate panel number"},
        {"panel 1 P\n  title \"open\n", "2:", "unterminated"},
        {"panel 1 P\n  colour 3\n", "2:", "unknown property"},
        {"panel 1 P\ncontrol 2 A led\n  rect 1 2 3\n", "3:", "takes 4"},
        {"panel x P\n", "1:", "number"},
        {"panel 1 P\nmenu 1 M \"m\"\n", "2:", "outside a menu bar"},
        {"panel 1 P\nmenubar B\nitem 1 I \"i\"\n", "3:", "outside a menu"},
        {"panel 1 P\nmenubar B\nmenu 1 M \"m\"\nitem 1 I \"i\"\n", "4:", "duplicate menu or item number"},
        {"panel 1 P\nmenubar B\nmenu 1 P \"m\"\n", "3:", "duplicate name"},
        {"panel 1 P\nmenubar B panel Q\n", "2:", "unknown panel"},
        {"panel 1 P\ncontrol 2 A led\n  callback 9lives\n", "3:", "name"},
        {"panel 1 P\n  title \"bad \\q\"\n", "2:", "escape"},
        // Enter and Escape press a command button of their own panel.
        {"panel 1 P\n  enter_button Nope\ncontrol 2 A command_button\n", "2:", "names no control"},
        {"panel 1 P\n  escape_button A\ncontrol 2 A led\n", "2:", "must name a command_button"},
        {"panel 1 P\n  enter_button B\npanel 2 Q\ncontrol 3 B command_button\n", "2:", "names no control"},
        {"panel 1 P\n  enter_button \"A\"\ncontrol 2 A command_button\n", "2:", "control name"},
        {"panel 1 P\n  escape_button A\n  escape_button close\ncontrol 2 A command_button\n", "3:", "second"},
    };
    for (const Case &c : cases) {
        PanelFile file;
        std::string error;
        EXPECT_FALSE(PANELFILE_Parse(c.text, &file, &error)) << c.text;
        // find returning 0 means the line number opens the message instead of appearing somewhere
        // inside it.
        EXPECT_EQ(0u, error.find(c.line)) << c.text << " -> " << error;
        EXPECT_NE(std::string::npos, error.find(c.words)) << c.text << " -> " << error;
    }
}

TEST(PanelFileTest, NumbersAndLoadErrors)
{
    struct IntCase {
        const char *word;
        bool good;
        int value;
    };
    // These cases expect hex to be read as 32 bits, so 0xFFFFFFFF gives -1, while the decimal
    // 3000000000, beyond int range, is refused; empty text and a bare "0x" are refused too.
    const IntCase ints[] = {
        {"42", true, 42},          {"-7", true, -7},     {"0x00FF00", true, 0x00FF00}, {"0xFFFFFFFF", true, -1},
        {"3000000000", false, 0},  {"12a", false, 0},    {"", false, 0},               {"0x", false, 0},
    };
    for (const IntCase &c : ints) {
        int value = 0;
        EXPECT_EQ(c.good, PANELFILE_ToInt(c.word, &value)) << c.word;
        if (c.good) {
            EXPECT_EQ(c.value, value) << c.word;
        }
    }
    double number = 0;
    EXPECT_TRUE(PANELFILE_ToDouble("0.25", &number));
    EXPECT_DOUBLE_EQ(0.25, number);
    EXPECT_TRUE(PANELFILE_ToDouble("0x10", &number));
    EXPECT_DOUBLE_EQ(16, number);
    EXPECT_FALSE(PANELFILE_ToDouble("1.5s", &number));

    TempDir dir;
    PanelFile file;
    std::string error;
    EXPECT_FALSE(PANELFILE_Load(dir.File("missing.uir"), &file, &error));
    EXPECT_NE(std::string::npos, error.find("missing.uir"));
    std::ofstream(dir.File("bad.uir")) << "panel 1 P\n\nbogus\n";
    EXPECT_FALSE(PANELFILE_Load(dir.File("bad.uir"), &file, &error));
    EXPECT_EQ(dir.File("bad.uir") + ":3: unknown property 'bogus'", error);
}

struct UirgenRun {
    int exitCode;
    std::string output;
};

UirgenRun RunUirgen(const std::string &arguments)
{
    // TVX_UIRGEN is taken as the generator's path. 2>&1 folds its stderr into the captured text so
    // error messages can be checked.
    std::string command = std::string(TVX_UIRGEN) + " " + arguments + " 2>&1";
    UirgenRun run{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    // fgets reads at most 511 characters at a time and each piece is appended, so longer lines
    // arrive whole across several reads.
    while (fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    int status = pclose(pipe);
    // exitCode stays -1 when popen failed or the child did not exit normally, for example when a
    // signal ended it, so tests expecting 0 fail then.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The whole file is read into one string so the tests can search it for exact generated lines.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UirgenTest, WritesConstantsAndWeakBindings)
{
    TempDir dir;
    std::ofstream(dir.File("Small.uir")) << kSample;
    UirgenRun run = RunUirgen(dir.File("Small.uir") + " " + dir.File("Small.h") + " " + dir.File("Small_bind.cpp"));
    ASSERT_EQ(0, run.exitCode) << run.output;

    std::string header = ReadAll(dir.File("Small.h"));
    EXPECT_NE(std::string::npos, header.find("#pragma once"));
    // The constants are expected four spaces in, as "NAME = N,". Control names carry their panel's
    // name as a prefix, and the menu bar, given no number in the sample, is expected as 1.
    for (const char *line : {"    MAINPANEL = 5,\n", "    MAINPANEL_StartTestButton = 2,\n", "    MAINPANEL_Range = 11,\n",
                             "    MAINPANEL_IdleUpdateTimer = 35,\n", "    STATUSPANEL = 12,\n",
                             "    STATUSPANEL_Serial = 2,\n", "    MENUBAR = 1,\n", "    MENU_FILE = 1,\n",
                             "    MENU_FILE_NEW = 3,\n", "    MENU_FILE_EXIT = 4,\n"})
        EXPECT_NE(std::string::npos, header.find(line)) << line;

    std::string bind = ReadAll(dir.File("Small_bind.cpp"));
    // Panel callbacks are expected with five parameters, control callbacks with six, and menu
    // callbacks as void with four. Each is declared weak, so an undefined one resolves to null,
    // which is why registration is expected behind a guard such as "if (cbExit)".
    for (const char *line : {
             "extern int cbMainPanel(int, int, void *, int, int) __attribute__((weak));",
             "extern int cbMainPanelControls(int, int, int, void *, int, int) __attribute__((weak));",
             "extern int cbIdle(int, int, int, void *, int, int) __attribute__((weak));",
             "extern void cbFileMenu(int, int, void *, int) __attribute__((weak));",
             "extern void cbExit(int, int, void *, int) __attribute__((weak));",
             "PLATFORM_RegisterPanelCallback(\"cbMainPanel\", cbMainPanel);",
             "PLATFORM_RegisterCtrlCallback(\"cbIdle\", cbIdle);",
             "PLATFORM_RegisterMenuCallback(\"cbExit\", cbExit);",
             "if (cbExit)",
         })
        EXPECT_NE(std::string::npos, bind.find(line)) << line;
}

TEST(UirgenTest, BadFileFailsWithFileAndLine)
{
    TempDir dir;
    std::ofstream(dir.File("Bad.uir")) << "panel 1 P\ncontrol 2 A led\ncontrol 2 B led\n";
    UirgenRun run = RunUirgen(dir.File("Bad.uir") + " " + dir.File("Bad.h") + " " + dir.File("Bad_bind.cpp"));
    EXPECT_NE(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find(dir.File("Bad.uir") + ":3:")) << run.output;
    // A missing input file must also give a nonzero exit code.
    EXPECT_NE(0, RunUirgen(dir.File("Missing.uir") + " a.h b.cpp").exitCode);
}

}  // namespace
