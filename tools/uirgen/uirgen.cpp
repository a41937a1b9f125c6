// Generates the control-number constants and callback bindings of a panel file.
//
//   uirgen <file.uir> <out.h> <out_bind.cpp>
//
// The header holds one enum of every panel, control, menu bar, menu and item
// constant. The binding source declares each callback the file names as a
// weak function and registers those the program defines, so a name the
// program lacks leaves that panel or control without a callback.
#include "platform/PanelFile.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

enum CallbackKind { PANEL_CALLBACK, CTRL_CALLBACK, MENU_CALLBACK };

const char *const kSignature[] = {
    "int %s(int, int, void *, int, int)",
    "int %s(int, int, int, void *, int, int)",
    "void %s(int, int, void *, int)",
};
const char *const kRegister[] = {
    "PLATFORM_RegisterPanelCallback",
    "PLATFORM_RegisterCtrlCallback",
    "PLATFORM_RegisterMenuCallback",
};

std::string Signature(CallbackKind kind, const std::string &name)
{
    char text[512];
    std::snprintf(text, sizeof text, kSignature[kind], name.c_str());
    return text;
}

std::string Header(const PanelFile &file, const std::string &source)
{
    std::ostringstream out;
    out << "// Generated from " << source << " by uirgen; edit the panel file instead.\n";
    out << "#pragma once\n\nenum : int {\n";
    int barNumber = 0;
    for (const PanelFilePanel &panel : file.panels) {
        out << "    " << panel.name << " = " << panel.number << ",\n";
        for (const PanelFileControl &control : panel.controls)
            out << "    " << panel.name << "_" << control.name << " = " << control.number << ",\n";
        for (const PanelFileMenuBar &bar : panel.menuBars) {
            // Menu bars carry no number of their own: they count from 1 in file order.
            out << "    " << bar.name << " = " << ++barNumber << ",\n";
            for (const PanelFileMenu &menu : bar.menus) {
                out << "    " << menu.name << " = " << menu.number << ",\n";
                for (const PanelFileMenuItem &item : menu.items)
                    out << "    " << item.name << " = " << item.number << ",\n";
            }
        }
    }
    out << "};\n";
    return out.str();
}

std::string Binding(const PanelFile &file, const std::string &source)
{
    // Ordered and unique per kind: a name may serve several controls.
    std::map<std::string, CallbackKind> names[3];
    auto add = [&](CallbackKind kind, const std::string &name) {
        if (!name.empty())
            names[kind].emplace(name, kind);
    };
    for (const PanelFilePanel &panel : file.panels) {
        if (const PanelFileProperty *callback = panel.Find("callback"))
            add(PANEL_CALLBACK, callback->values[0]);
        for (const PanelFileControl &control : panel.controls)
            if (const PanelFileProperty *callback = control.Find("callback"))
                add(CTRL_CALLBACK, callback->values[0]);
        for (const PanelFileMenuBar &bar : panel.menuBars)
            for (const PanelFileMenu &menu : bar.menus) {
                add(MENU_CALLBACK, menu.callback);
                for (const PanelFileMenuItem &item : menu.items)
                    add(MENU_CALLBACK, item.callback);
            }
    }
    std::ostringstream out;
    out << "// Generated from " << source << " by uirgen; edit the panel file instead.\n";
    out << "#include \"platform/UserInterface.h\"\n\n";
    for (const auto &kind : names)
        for (const auto &[name, type] : kind)
            out << "extern " << Signature(type, name) << " __attribute__((weak));\n";
    out << "\nnamespace {\n\nstruct Binding {\n    Binding()\n    {\n";
    for (const auto &kind : names)
        for (const auto &[name, type] : kind)
            out << "        if (" << name << ")\n            " << kRegister[type] << "(\"" << name << "\", " << name
                << ");\n";
    out << "    }\n};\n\nconst Binding binding;\n\n}  // namespace\n";
    return out.str();
}

bool Write(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
        return false;
    }
    return true;
}

std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: uirgen <file.uir> <out.h> <out_bind.cpp>\n");
        return 2;
    }
    PanelFile file;
    std::string error;
    if (!PANELFILE_Load(argv[1], &file, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string source = BaseName(argv[1]);
    if (!Write(argv[2], Header(file, source)) || !Write(argv[3], Binding(file, source)))
        return 1;
    return 0;
}
