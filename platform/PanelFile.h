// Reader of the panel files (format in uir/README.md). No toolkit code here,
// so the build-time constant generator uses it too.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PanelFileProperty {
    std::string name;                 // e.g. "rect", "on_color", "ring_item"
    std::vector<std::string> values;  // texts unquoted, numbers as written
    int line = 0;
};

struct PanelFileControl {
    int number = 0;
    std::string name;                 // e.g. "StartTestButton"
    std::string type;                 // e.g. "command_button"
    std::vector<PanelFileProperty> properties;
    int line = 0;
    // First property of that name, or null.
    const PanelFileProperty *Find(const std::string &propertyName) const;
};

struct PanelFileMenuItem {
    int number = 0;
    std::string name;
    std::string caption;
    std::string callback;             // empty: the menu's callback
    std::string shortcut;
    bool separatorBefore = false;
};

struct PanelFileMenu {
    int number = 0;
    std::string name;
    std::string caption;
    std::string callback;
    std::vector<PanelFileMenuItem> items;
};

struct PanelFileMenuBar {
    std::string name;
    std::vector<PanelFileMenu> menus;
};

struct PanelFilePanel {
    int number = 0;
    std::string name;                 // e.g. "MAINPANEL"
    std::vector<PanelFileProperty> properties;
    std::vector<PanelFileControl> controls;
    std::vector<PanelFileMenuBar> menuBars;
    int line = 0;
    const PanelFileProperty *Find(const std::string &propertyName) const;
};

struct PanelFile {
    std::vector<PanelFilePanel> panels;
    const PanelFilePanel *FindPanel(int number) const;
};

// Parses the text of a panel file. On failure returns false and puts a
// message naming the line into *error.
bool PANELFILE_Parse(const std::string &text, PanelFile *file, std::string *error);
// Reads and parses a file. On failure returns false with the reason
// (unreadable file, or the parse error with the file name) in *error.
bool PANELFILE_Load(const std::string &path, PanelFile *file, std::string *error);
// Numeric value of a property word (decimal, 0x hex, or a double).
bool PANELFILE_ToInt(const std::string &word, int *value);
bool PANELFILE_ToDouble(const std::string &word, double *value);
